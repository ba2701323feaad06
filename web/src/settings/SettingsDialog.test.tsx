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
import { PacsTab } from '../pacs/PacsTab';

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

  // Fields whose saving restarts the receiver save when typing is done.
  it.each([
    ['the row goes away (the dialog closed)', (_input: HTMLInputElement) => view!.unmount(), ['104']],
    ['Enter', (input: HTMLInputElement) => fire(input, new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })), ['104']],
    ['the field loses focus', (input: HTMLInputElement) => fire(input, new FocusEvent('focusout', { bubbles: true })), ['104']],
    ['the pause in typing', () => vi.advanceTimersByTime(1000), ['104']],
  ])('saves a pending text once when %s', (_when, commit, expected) => {
    vi.useFakeTimers();
    const saved: string[] = [];
    view = mount(<TextRow label="Port" value="11112" valid={(t) => /^[0-9]+$/.test(t)} commitAfterMs={1000} onSave={(t) => saved.push(t)} />);
    const input = view.host.querySelector('input')!;
    typeInto(input, '10');
    typeInto(input, '104');
    expect(saved).toEqual([]);
    commit(input);
    vi.advanceTimersByTime(5000);
    if (view.host.isConnected) view.unmount();
    view = undefined;
    expect(saved).toEqual(expected);
    vi.useRealTimers();
  });

  it('does not save an invalid pending text when the row goes away', () => {
    const saved: string[] = [];
    view = mount(<TextRow label="Port" value="11112" valid={(t) => /^[0-9]+$/.test(t)} commitAfterMs={1000} onSave={(t) => saved.push(t)} />);
    typeInto(view.host.querySelector('input')!, '70x');
    view.unmount();
    view = undefined;
    expect(saved).toEqual([]);
  });

  it('keeps the own AE title and receive port typed just before the PACS tab closes', () => {
    view = mount(<PacsTab />);
    const field = (label: string) =>
      [...view!.host.querySelectorAll('.settings-row')].find((r) => r.querySelector('.settings-label')?.textContent === label)!.querySelector('input')!;
    typeInto(field('AE title ของเครื่องนี้'), 'WARD7');
    typeInto(field('Port รับภาพ'), '11190');
    view.unmount();
    view = undefined;
    expect([getPrefs().pacs.ownAet, getPrefs().pacs.ownPort]).toEqual(['WARD7', 11190]);
  });
});
