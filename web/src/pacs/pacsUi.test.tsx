// @vitest-environment jsdom
import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fire, key, mount, press, typeInto, type Mounted } from '../testing/mount';
import { makeWindow } from '../testing/appHarness';
import { getPrefs, setPrefs } from '../prefs/prefsStore';
import { defaultPacsPrefs } from '../prefs/prefs';
import { usePrefs } from '../prefs/usePrefs';
import { HnSearchBox } from './HnSearchBox';
import { hnKeyAction, normaliseHn } from './hnInput';
import { PacsTab, isPortText } from './PacsTab';
import { receivingFlow } from './receiving';
import { useReceiver } from './useReceiver';
import type { AppCtx } from '../app/flows/context';

let view: Mounted | undefined;
afterEach(() => {
  view?.unmount();
  view = undefined;
  vi.useRealTimers();
  setPrefs({ pacs: defaultPacsPrefs });
});

describe('HN box', () => {
  it.each([
    ['๑๒๓', '123'],
    ['HN: 12-345-6789-0', '123456789'],
    ['  0012 345 ', '0012345'],
    ['1234567890', '123456789'],
    ['abc', ''],
  ])('%s gives %s', (typed, kept) => expect(normaliseHn(typed)).toBe(kept));

  it.each([
    { name: 'an ASCII digit', e: { key: '5', code: 'Digit5' }, action: { kind: 'default' } },
    { name: 'the Thai layout on the digit row', e: { key: 'ค', code: 'Digit5' }, action: { kind: 'digit', digit: '5' } },
    { name: 'the keypad', e: { key: 'ๅ', code: 'Numpad1' }, action: { kind: 'digit', digit: '1' } },
    { name: 'a Thai digit with Shift', e: { key: '๕', code: 'KeyE', shiftKey: true }, action: { kind: 'default' } },
    { name: 'a letter', e: { key: 'ก', code: 'KeyD' }, action: { kind: 'block' } },
    { name: 'Ctrl+V', e: { key: 'v', code: 'KeyV', ctrlKey: true }, action: { kind: 'default' } },
    { name: 'Backspace', e: { key: 'Backspace', code: 'Backspace' }, action: { kind: 'default' } },
  ])('$name', ({ e, action }) => {
    expect(hnKeyAction({ ctrlKey: false, altKey: false, metaKey: false, shiftKey: false, ...e })).toEqual(action);
  });

  function Box({ onSearch, disabled = false }: { onSearch(hn: string): void; disabled?: boolean }) {
    const [hn, setHn] = useState('');
    return <HnSearchBox hn={hn} onHn={setHn} onSearch={onSearch} disabled={disabled} />;
  }

  it('enters the digit of a digit key on the Thai layout, and searches on Enter only with digits', () => {
    const searched: string[] = [];
    view = mount(<Box onSearch={(hn) => searched.push(hn)} />);
    const input = view.host.querySelector('input')!;
    const button = view.host.querySelector('button')!;
    const form = view.host.querySelector('form')!;
    expect(form.className).toBe('group pacs-search');
    expect(button.disabled).toBe(true);
    fire(form, new Event('submit', { bubbles: true, cancelable: true }));
    expect(searched).toEqual([]);
    typeInto(input, '12');
    input.setSelectionRange(2, 2);
    expect(key(input, { key: 'ค', code: 'Digit5' })).toBe(false);
    expect(input.value).toBe('125');
    expect(button.disabled).toBe(false);
    fire(form, new Event('submit', { bubbles: true, cancelable: true }));
    expect(searched).toEqual(['125']);
  });

  it('a press on the box without focus selects the whole HN', () => {
    view = mount(<Box onSearch={() => {}} />);
    const input = view.host.querySelector('input')!;
    typeInto(input, '12345');
    input.blur();
    press(input, { button: 0 });
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
  });

  it('the button is disabled while files are being opened', () => {
    view = mount(<HnSearchBox hn="1" onHn={() => {}} onSearch={() => {}} disabled />);
    expect(view.host.querySelector('button')!.disabled).toBe(true);
  });
});

describe('PACS settings', () => {
  it.each([
    ['104', true],
    ['65535', true],
    ['0', false],
    ['70000', false],
    ['123456', false],
    ['1e3', false],
    ['', false],
  ])('port text %s is %s', (text, ok) => expect(isPortText(text)).toBe(ok));

  const field = (host: HTMLElement, label: string) =>
    [...host.querySelectorAll('label')].find((l) => l.querySelector('.settings-label')?.textContent === label)!.querySelector('input')!;

  it('an invalid or emptied node port keeps the stored one; an emptied host disables the test', () => {
    setPrefs({ pacs: { ...defaultPacsPrefs, node: { aet: 'PACS', host: 'pacs.local', port: 104, retrieve: 'get' } } });
    view = mount(<PacsTab />);
    const port = field(view.host, 'Port');
    typeInto(port, '70000');
    expect(port.className).toBe('invalid');
    typeInto(port, '');
    expect(getPrefs().pacs.node.port).toBe(104);
    const hostField = [...view.host.querySelectorAll('input')].filter((i) => i.placeholder === 'เช่น 10.0.0.20')[0];
    typeInto(hostField, '');
    expect(getPrefs().pacs.node.host).toBe('');
    const test = [...view.host.querySelectorAll('button')].find((b) => b.textContent === 'ทดสอบการเชื่อมต่อ')!;
    expect(test.disabled).toBe(true);
  });

  it('typing a receiver port restarts the receiver once, when typing pauses', async () => {
    vi.useFakeTimers();
    const w = makeWindow();
    const listened: unknown[] = [];
    w.deps.invoke = async (command, args) => void (command === 'dimse_listen' && listened.push(args));
    const flow = receivingFlow(w.ctx, () => getPrefs().pacs);
    w.deps.seams.syncReceiver = flow.syncReceiver;
    function Window({ ctx }: { ctx: AppCtx }) {
      useReceiver(ctx, usePrefs().pacs);
      return <PacsTab />;
    }
    view = mount(<Window ctx={w.ctx} />);
    expect(listened).toEqual([{ ownAet: 'VELUMIX', port: 11112, on: false }]);
    const port = field(view.host, 'Port รับภาพ');
    for (const typed of ['', '1', '11', '111', '1111', '11113']) {
      typeInto(port, typed);
      await act(async () => void vi.advanceTimersByTime(300));
    }
    expect(listened).toHaveLength(1);
    await act(async () => void vi.advanceTimersByTime(1000));
    expect(listened).toEqual([
      { ownAet: 'VELUMIX', port: 11112, on: false },
      { ownAet: 'VELUMIX', port: 11113, on: false },
    ]);
    fire(port, new FocusEvent('blur'));
    const receive = view.host.querySelector<HTMLInputElement>('input[type=checkbox]')!;
    act(() => receive.click());
    expect(listened.at(-1)).toEqual({ ownAet: 'VELUMIX', port: 11113, on: true });
    expect(listened).toHaveLength(3);
  });
});
