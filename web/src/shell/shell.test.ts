import { describe, expect, it } from 'vitest';
import { isBrowserKey } from './browserKeys';
import { baseName } from './platform';
import { sideButtonText } from './sideButtons';

describe('isBrowserKey', () => {
  const key = (key: string, code = '', ctrlKey = false, altKey = false) => ({ key, code, ctrlKey, altKey });
  it.each([
    [key('F5'), true],
    [key('F5', 'F5', true), true],
    [key('BrowserBack'), true],
    [key('r', 'KeyR', true), true],
    [key('ร', 'KeyR', true), true], // Thai layout: the physical key counts
    [key('p', 'KeyP', true), true],
    [key('r', 'KeyR', true, true), false],
    [key('ArrowLeft', 'ArrowLeft', false, true), true],
    [key('ArrowLeft', 'ArrowLeft', true, true), false],
    [key('a', 'KeyA', true), false],
    [key('F6'), false],
  ])('%o', (event, expected) => {
    expect(isBrowserKey(event)).toBe(expected);
  });
});

describe('baseName', () => {
  it.each([
    ['C:\\studies\\ct\\IM0001.dcm', 'IM0001.dcm'],
    ['/home/u/a.dcm', 'a.dcm'],
    ['plain', 'plain'],
    ['/home/u/folder/', '/home/u/folder/'],
  ])('%s', (path, name) => expect(baseName(path)).toBe(name));
});

describe('side-button test line', () => {
  it.each([
    [null, /^ยังไม่ได้รับ/],
    [{ kind: 'button' as const, button: 3 }, /^ได้รับ: ปุ่ม Back \(ปุ่มที่ 4 ของเมาส์\) · ใช้ได้$/],
    [{ kind: 'button' as const, button: 4 }, /^ได้รับ: ปุ่ม Forward \(ปุ่มที่ 5 ของเมาส์\) · ใช้ได้$/],
    [{ kind: 'button' as const, button: 5 }, /^ได้รับ: ปุ่มที่ 6 ของเมาส์ \(โปรแกรมใช้เฉพาะ Back และ Forward\)$/],
  ])('%o', (seen, text) => expect(sideButtonText(seen)).toMatch(text));
});
