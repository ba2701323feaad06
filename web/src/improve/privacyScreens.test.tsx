// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { click, mount, type Mounted } from '../testing/mount';
import type { ImproveStatus } from './types';

const calls: string[] = [];
let forgetAnswer: (s: ImproveStatus) => unknown = (s) => s;
const base: ImproveStatus = {
  answered: true, on: true, chosen: true, day: '2026-11-25', sent: '2026-10', deletable: true, deleting: false, ask: true, version: '1.4.5', platform: 'windows-x64',
};
vi.mock('../shell/bridge', () => ({
  inShell: true,
  windowLabel: 'main',
  invoke: async (command: string, args: { on?: boolean }) => {
    calls.push(command);
    if (command === 'improve_forget') return forgetAnswer({ ...base, on: false, deletable: false, sent: null });
    if (command === 'improve_set') return { ...base, on: args.on === true };
    if (command === 'improve_told') return { ...base, answered: false };
    if (command === 'improve_preview') return [];
    return null;
  },
  listen: async () => () => {},
  Channel: class {},
}));

const { setImproveStatus } = await import('./improveClient');
const { PrivacyTab, stateNote } = await import('./PrivacyTab');
const { ImproveCard } = await import('./ImproveCard');

let view: Mounted | undefined;
beforeEach(() => void (calls.length = 0));
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
});
const button = (text: string) => [...view!.host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;
const settle = () => act(async () => {});

/** Both presses of the deletion button, from a status that had sent data. */
async function deleteTwice() {
  act(() => void setImproveStatus(base));
  click(button('ปิดและลบข้อมูลที่เคยส่ง'));
  click(button('ยืนยัน: ปิดและลบข้อมูลที่เคยส่ง'));
  await settle();
}
const message = () => view!.host.querySelector('.privacy-message')?.textContent;

describe('privacy tab', () => {
  it.each([
    [{ ...base }, 'เปิดไว้ตั้งแต่ 25/11/2026 · ส่งล่าสุด: เดือน 10/2026'],
    [{ ...base, chosen: false, sent: null }, 'เปิดไว้เป็นค่าเริ่มต้นตั้งแต่ 25/11/2026 · ยังไม่เคยส่ง'],
    [{ ...base, on: false, answered: false, day: null }, 'เปิดไว้เป็นค่าเริ่มต้น · ยังไม่เริ่มนับ: จะเริ่มหลังแสดงประกาศที่หน้าเริ่มต้น'],
    [{ ...base, on: false, deleting: true }, 'ตอนนี้ไม่เก็บและไม่ส่งสถิติ · รอลบข้อมูลบน server เมื่อต่ออินเทอร์เน็ตได้'],
  ])('state note %#', (status, note) => {
    expect(stateNote(status)).toBe(note);
  });

  it('deletes after two presses, and says deleted only when the service took the request', async () => {
    act(() => void setImproveStatus(base));
    view = mount(<PrivacyTab onFeedback={() => {}} onPrivacy={() => {}} />);
    click(button('ปิดและลบข้อมูลที่เคยส่ง'));
    expect(calls).toEqual([]);
    expect(button('ยืนยัน: ปิดและลบข้อมูลที่เคยส่ง').className).toBe('danger');
    click(button('ยืนยัน: ปิดและลบข้อมูลที่เคยส่ง'));
    await settle();
    expect(calls).toEqual(['improve_forget']);
    expect(message()).toBe('ปิดการส่ง และลบข้อมูลที่เคยส่งแล้ว');

    forgetAnswer = (s) => ({ ...s, refused: true });
    await deleteTwice();
    expect(message()).toContain('server ไม่รับคำขอลบข้อมูลที่เคยส่ง');

    forgetAnswer = (s) => ({ ...s, deleting: true });
    await deleteTwice();
    expect(message()).toBeUndefined();
    expect(view.host.querySelector('.privacy-state')?.textContent).toContain('รอลบข้อมูลบน server');

    forgetAnswer = () => Promise.reject('บันทึกการตั้งค่าลงเครื่องไม่ได้');
    await deleteTwice();
    expect(message()).toBe('บันทึกการตั้งค่าลงเครื่องไม่ได้');
  });

  it('is checked while the notice is pending; unchecking records off', async () => {
    act(() => void setImproveStatus({ ...base, on: false, answered: false }));
    view = mount(<PrivacyTab onFeedback={() => {}} onPrivacy={() => {}} />);
    const box = view.host.querySelector<HTMLInputElement>('input[type=checkbox]')!;
    expect(box.checked).toBe(true);
    click(box);
    await settle();
    expect(calls).toEqual(['improve_set']);
  });
});

describe('consent card', () => {
  it('records the notice only after 3 s of uninterrupted focused display', async () => {
    vi.useFakeTimers();
    let focused = true;
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
    act(() => void setImproveStatus({ ...base, on: false, answered: false, chosen: false }));
    view = mount(<ImproveCard onPrivacy={() => {}} />);
    expect(view.host.querySelector('.improve-card')).not.toBeNull();
    await act(async () => void (await vi.advanceTimersByTimeAsync(2_500)));
    focused = false;
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
    focused = true;
    await act(async () => void (await vi.advanceTimersByTimeAsync(2_500)));
    expect(calls).toEqual([]);
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
    expect(calls).toEqual(['improve_told']);
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    expect(calls).toEqual(['improve_told']);
  });
});
