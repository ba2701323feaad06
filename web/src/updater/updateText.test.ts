import { describe, expect, it } from 'vitest';
import { downloadPercent, noteItems, releaseDate, updateErrorText } from './updateText';

describe('updateErrorText', () => {
  it.each([
    ['the signature verification failed', 'ไฟล์อัปเดตมีลายเซ็นไม่ถูกต้อง จึงไม่ได้ติดตั้ง'],
    [new Error('Signature mismatch'), 'ไฟล์อัปเดตมีลายเซ็นไม่ถูกต้อง จึงไม่ได้ติดตั้ง'],
    ['Download request failed with status: 404', 'ยังไม่มีไฟล์อัปเดตบน server'],
    ['Could not fetch a valid release JSON from the remote', 'ยังไม่มีไฟล์อัปเดตบน server'],
    ['error sending request for url', 'เชื่อมต่อ server ไม่ได้ (ไม่มีอินเทอร์เน็ต?)'],
    ["Couldn't connect to server", 'เชื่อมต่อ server ไม่ได้ (ไม่มีอินเทอร์เน็ต?)'],
    ['DNS lookup failed', 'เชื่อมต่อ server ไม่ได้ (ไม่มีอินเทอร์เน็ต?)'],
    ['Timeout was reached', 'เชื่อมต่อ server ไม่ได้ (ไม่มีอินเทอร์เน็ต?)'],
    ['operation timed out', 'เชื่อมต่อ server ไม่ได้ (ไม่มีอินเทอร์เน็ต?)'],
    ['no update to install', 'no update to install'],
    ['the system is out of memory or resources', 'the system is out of memory or resources'],
  ])('%s', (error, message) => {
    expect(updateErrorText(error)).toBe(message);
  });
});

describe('release texts', () => {
  it('splits notes at middle dots and line breaks, without bullets', () => {
    expect(noteItems('- เร็วขึ้น · แก้ MPR\n\n* เพิ่ม RECIST')).toEqual(['เร็วขึ้น', 'แก้ MPR', 'เพิ่ม RECIST']);
    expect(noteItems('  \n ')).toEqual([]);
  });

  it('shows dates and percentages', () => {
    expect(releaseDate('2026-11-20')).toBe('20/11/2026');
    expect(releaseDate(null)).toBe('');
    expect(downloadPercent(5, null)).toBeNull();
    expect(downloadPercent(1, 3)).toBe(33);
    expect(downloadPercent(12, 10)).toBe(100);
  });
});
