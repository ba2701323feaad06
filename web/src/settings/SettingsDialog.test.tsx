// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { click, fire, mount, typeInto, type Mounted } from '../testing/mount';
import { getPrefs, setPrefs } from '../prefs/prefsStore';
import { updater } from '../updater';
import { SettingsDialog } from './SettingsDialog';
import { TextRow } from './rows';
import { registerSettingsTab, settingsTabs } from './settingsTabs';
import './tabs';

let view: Mounted | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  updater.closePrompt();
  document.body.innerHTML = '';
  setPrefs({ keys: {} });
  vi.restoreAllMocks();
});

const escape = () => fire(window, new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
const tabButton = (label: string) => [...view!.host.querySelectorAll<HTMLButtonElement>('[role=tab]')].find((b) => b.textContent?.startsWith(label))!;
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;

function open(tab?: string) {
  const onClose = vi.fn();
  view = mount(<SettingsDialog tab={tab} onClose={onClose} onFeedback={() => {}} onPrivacy={() => {}} />);
  return onClose;
}

describe('settings dialog', () => {
  it('shows the registered tabs in their places; a module may replace its tab', () => {
    expect(settingsTabs().map((t) => t.key)).toEqual(['mouse', 'keys', 'pacs', 'update', 'privacy', 'about']);
    registerSettingsTab({ key: 'pacs', label: 'PACS', place: 30, render: () => <p id="pacs-tab" /> });
    expect(settingsTabs().map((t) => t.key)).toEqual(['mouse', 'keys', 'pacs', 'update', 'privacy', 'about']);
    open('pacs');
    expect(view!.host.querySelector('#pacs-tab')).not.toBeNull();
  });

  it('closes on Escape, but leaves it to the update prompt and the privacy notice', () => {
    const onClose = open();
    expect(document.activeElement?.textContent).toBe('Close');
    updater.openPrompt();
    escape();
    expect(onClose).not.toHaveBeenCalled();
    updater.closePrompt();
    const card = document.createElement('div');
    card.className = 'privacy-card';
    document.body.appendChild(card);
    escape();
    expect(onClose).not.toHaveBeenCalled();
    card.remove();
    escape();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a press on the backdrop closes it, one inside does not', () => {
    const onClose = open();
    fire(view!.host.querySelector('.modal')!, new MouseEvent('mousedown', { bubbles: true }));
    expect(onClose).not.toHaveBeenCalled();
    fire(view!.host.querySelector('.modal-backdrop')!, new MouseEvent('mousedown', { bubbles: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('the keys tab moves a letter and restores the defaults', () => {
    open('keys');
    const field = (label: string) => view!.host.querySelector<HTMLInputElement>(`input[aria-label="ปุ่มลัดของ ${label}"]`)!;
    fire(field('Length'), new KeyboardEvent('keydown', { key: 'g', code: 'KeyG', bubbles: true, cancelable: true }));
    expect(field('Length').value).toBe('G');
    expect(field('Polygon').value).toBe('');
    expect(view!.host.querySelector('.settings-warn')?.textContent).toBe('G ย้ายมาจาก Polygon (Polygon ไม่มีปุ่มลัดแล้ว)');
    fire(field('Probe'), new KeyboardEvent('keydown', { key: 'Delete', code: 'Delete', bubbles: true, cancelable: true }));
    expect(field('Probe').value).toBe('');
    click(button('คืนค่าเริ่มต้น'));
    expect(getPrefs().keys).toEqual({});
    expect(field('Probe').value).toBe('U');
    expect(view!.host.querySelector('.settings-warn')).toBeNull();
  });

  it('the mouse tab stores a choice at once and resets only the buttons', () => {
    open();
    act(() => setPrefs({ keys: { length: 'k' } }));
    const back = view!.host.querySelectorAll<HTMLSelectElement>('select')[3];
    act(() => {
      back.value = 'none';
      back.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(getPrefs().back).toBe('none');
    click(button('คืนค่าเริ่มต้น'));
    expect(getPrefs().back).toBe('pan');
    expect(getPrefs().keys).toEqual({ length: 'k' });
  });

  it('the About tab fetches the notices once and marks a newer version', async () => {
    const fetchMock = vi.fn(async () => new Response('NOTICES TEXT', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    open('about');
    click(button('ดูสัญญาอนุญาตโอเพนซอร์สทั้งหมด'));
    await act(async () => {});
    expect(view!.host.querySelector('pre.notices')?.textContent).toBe('NOTICES TEXT');
    click(button('ซ่อนสัญญาอนุญาตโอเพนซอร์ส'));
    click(button('ดูสัญญาอนุญาตโอเพนซอร์สทั้งหมด'));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(tabButton('อัปเดต').querySelector('.badge-dot')).toBeNull();
    vi.unstubAllGlobals();
  });

  it('the About tab says when the notices cannot be found', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })));
    open('about');
    click(button('ดูสัญญาอนุญาตโอเพนซอร์สทั้งหมด'));
    await act(async () => {});
    expect(view!.host.querySelector('pre.notices')?.textContent).toBe('ไม่พบไฟล์รายการสัญญาอนุญาต');
    vi.unstubAllGlobals();
  });
});

describe('text row', () => {
  it('saves empty and valid texts only, marking an invalid one', () => {
    const saved: string[] = [];
    view = mount(<TextRow label="AE" value="PACS" valid={(t) => /^[A-Z]+$/.test(t)} onSave={(t) => saved.push(t)} />);
    const input = view.host.querySelector('input')!;
    typeInto(input, 'PACS2');
    expect(input.className).toBe('invalid');
    typeInto(input, 'ORTHANC');
    typeInto(input, '');
    expect(input.className).toBe('');
    expect(saved).toEqual(['ORTHANC', '']);
  });
});
