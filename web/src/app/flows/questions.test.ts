import { describe, expect, it } from 'vitest';
import { makeWindow } from '../../testing/appHarness';
import { windowKeyAction } from './commands';

describe('questions', () => {
  it('asks one question at a time: a question asked meanwhile waits its turn', async () => {
    const w = makeWindow();
    const choice = w.ctx.questions.askChoice('which?', [{ value: 'a', label: 'A' }]);
    const password = w.ctx.questions.askPassword('รหัสผ่านของไฟล์ x.zip');
    expect(w.state().prompt?.label).toBe('which?');
    w.state().prompt!.resolve('a');
    expect(await choice).toBe('a');
    expect(w.state().prompt).toMatchObject({ label: 'รหัสผ่านของไฟล์ x.zip', masked: true });
    const shown = w.state().prompt!;
    shown.resolve(undefined);
    w.ctx.questions.closed(shown);
    expect(await password).toBeNull();
    expect(w.state().prompt).toBeNull();
  });

  it.each([
    ['an answer', 'yes', true],
    ['the empty answer of a confirmation', '', true],
    ['nothing (Cancel, Escape, a click beside it)', undefined, false],
  ])('askConfirm with %s', async (_name, answer, confirmed) => {
    const w = makeWindow();
    const asked = w.ctx.questions.askConfirm('ลบ?', 'ลบ');
    expect(w.state().prompt).toMatchObject({ confirm: 'ลบ' });
    w.state().prompt!.resolve(answer);
    expect(await asked).toBe(confirmed);
  });
});

describe('window keys', () => {
  const key = (code: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'repeat', boolean>> = {}) => ({
    code,
    key: '',
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    repeat: false,
    ...mods,
  });
  it.each([
    ['Ctrl+N', key('KeyN', { ctrlKey: true }), false, 'new-window', true],
    ['Ctrl+Shift+N', key('KeyN', { ctrlKey: true, shiftKey: true }), false, 'second-window', true],
    ['Ctrl+N held down', key('KeyN', { ctrlKey: true, repeat: true }), false, null, true],
    ['Ctrl+Alt+N', key('KeyN', { ctrlKey: true, altKey: true }), false, null, false],
    ['Ctrl+Meta+N', key('KeyN', { ctrlKey: true, metaKey: true }), false, null, false],
    ['N alone', key('KeyN'), false, null, false],
    ['⌘N on a Mac', key('KeyN', { metaKey: true }), true, 'new-window', true],
    ['Ctrl+N on a Mac', key('KeyN', { ctrlKey: true }), true, null, false],
    ['Ctrl+,', key('Comma', { ctrlKey: true }), false, 'settings', true],
    ['Ctrl+Shift+,', key('Comma', { ctrlKey: true, shiftKey: true }), false, null, false],
    ['⌘, on a Mac', key('Comma', { metaKey: true }), true, null, false],
  ] as const)('%s', (_name, e, mac, action, prevent) => {
    expect(windowKeyAction(e, mac)).toEqual({ action, prevent });
  });
});
