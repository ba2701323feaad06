// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fire, mount, type Mounted } from '../testing/mount';
import { UpdatePrompt } from './UpdatePrompt';
import type { UpdateInfo, UpdateState } from './updater';

const info: UpdateInfo = { version: '1.5.0', current: '1.4.5', notes: '- เร็วขึ้น · แก้ MPR\n* เพิ่ม RECIST', date: '2026-11-20' };
let view: Mounted | undefined;
afterEach(() => {
  view?.unmount();
  document.body.innerHTML = '';
});

function show(state: UpdateState) {
  const root = document.createElement('div');
  root.id = 'root';
  document.body.appendChild(root);
  const actions = { onInstall: vi.fn(), onRetry: vi.fn(), onClose: vi.fn() };
  view = mount(<UpdatePrompt state={state} {...actions} />);
  return { actions, root, rerender: (next: UpdateState) => view!.render(<UpdatePrompt state={next} {...actions} />) };
}
const key = (k: string, shift = false) => fire(window, new KeyboardEvent('keydown', { key: k, shiftKey: shift, bubbles: true, cancelable: true }));
const text = () => document.querySelector('.update-state')!.textContent;

describe('start prompt', () => {
  it('shows the release and its notes, makes the page inert and offers the update', () => {
    const { actions, root } = show({ kind: 'found', info });
    expect(root.inert).toBe(true);
    expect(document.querySelector('.update-versions')!.textContent).toBe('เวอร์ชันใหม่1.5.0ที่ใช้อยู่1.4.5วันที่ออก20/11/2026');
    expect([...document.querySelectorAll('.update-notes li')].map((li) => li.textContent)).toEqual(['เร็วขึ้น', 'แก้ MPR', 'เพิ่ม RECIST']);
    expect(document.activeElement?.textContent).toBe('อัปเดตเลย');
    key('Enter');
    expect(actions.onInstall).not.toHaveBeenCalled(); // the focused button takes Enter itself
    key('Tab');
    expect(document.activeElement?.textContent).toBe('ไว้ทีหลัง');
    key('Tab', true);
    expect(document.activeElement?.textContent).toBe('อัปเดตเลย');
    (document.activeElement as HTMLElement).blur();
    key('Enter');
    expect(actions.onInstall).toHaveBeenCalledTimes(1);
    key('Escape');
    expect(actions.onClose).toHaveBeenCalledTimes(1);
    view!.unmount();
    view = undefined;
    expect(root.inert).toBe(false);
  });

  it('has no way out while downloading, shows the percentage or an indeterminate bar', () => {
    const { actions, rerender } = show({ kind: 'downloading', info, done: 0, total: null });
    expect(text()).toBe('กำลังดาวน์โหลดเวอร์ชัน 1.5.0…อย่าเพิ่งปิดโปรแกรม');
    expect(document.querySelector('progress')!.hasAttribute('value')).toBe(false);
    expect(document.querySelectorAll('.update-prompt button')).toHaveLength(0);
    key('Escape');
    expect(actions.onClose).not.toHaveBeenCalled();
    rerender({ kind: 'downloading', info, done: 25, total: 100 });
    expect(text()).toContain('กำลังดาวน์โหลดเวอร์ชัน 1.5.0… 25%');
    rerender({ kind: 'downloading', info, done: 100, total: 100 });
    expect(text()).toContain('ดาวน์โหลดเสร็จ กำลังติดตั้ง… โปรแกรมจะปิดแล้วเปิดใหม่เอง');
  });

  it('after a stall or failure offers Retry and keeps showing the release', () => {
    const { actions, rerender } = show({ kind: 'error', message: 'ดาวน์โหลดหยุดนิ่ง', info });
    expect(text()).toBe('อัปเดตไม่สำเร็จ: ดาวน์โหลดหยุดนิ่ง');
    expect(document.activeElement?.textContent).toBe('ลองอีกครั้ง');
    rerender({ kind: 'error', message: 'เชื่อมต่อ server ไม่ได้ (ไม่มีอินเทอร์เน็ต?)' });
    expect(document.querySelector('.update-version')!.textContent).toBe('1.5.0');
    (document.activeElement as HTMLElement).click();
    expect(actions.onRetry).toHaveBeenCalledTimes(1);
  });
});
