// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { click, fire, key, mount, press, typeInto } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { PromptDialog } from './PromptDialog';
import type { PromptRequest } from './PromptDialog';
import { WindowDialog } from './WindowDialog';

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

function prompt(request: Partial<PromptRequest>) {
  const order: string[] = [];
  const resolve = vi.fn((answer: string | undefined) => order.push(`resolve:${answer}`));
  const onClose = vi.fn(() => order.push('close'));
  mounted = mount(<PromptDialog request={{ label: 'ชื่อ', initial: '', resolve, ...request }} onClose={onClose} />);
  const host = mounted.host;
  const form = host.querySelector('form.modal') as HTMLFormElement;
  const buttons = () => [...host.querySelectorAll('.modal-actions button')] as HTMLButtonElement[];
  return { host, form, buttons, resolve, onClose, order };
}

const submit = (form: HTMLFormElement) => fire(form, new Event('submit', { bubbles: true, cancelable: true }));

describe('PromptDialog', () => {
  it('answers the trimmed text of a text prompt, then closes, once', () => {
    const p = prompt({ initial: 'x' });
    const input = p.host.querySelector('input')!;
    expect(input.value).toBe('x');
    expect(document.activeElement).toBe(input);
    typeInto(input, '  abc ');
    submit(p.form);
    submit(p.form);
    expect(p.order).toEqual(['resolve:abc', 'close']);
    expect(p.buttons().map((b) => [b.textContent, b.className, b.type])).toEqual([
      ['Cancel', '', 'button'],
      ['OK', 'on', 'submit'],
    ]);
  });

  it('uses the decimal keyboard for a numeric prompt', () => {
    const p = prompt({ numeric: true });
    expect(p.host.querySelector('input')!.getAttribute('inputmode')).toBe('decimal');
  });

  it.each([
    ['Cancel', (p: ReturnType<typeof prompt>) => click(p.buttons()[0])],
    ['a press beside it', (p: ReturnType<typeof prompt>) => press(p.host.querySelector('.modal-backdrop')!)],
    ['Escape', (p: ReturnType<typeof prompt>) => key(p.host.querySelector('input')!, { key: 'Escape' })],
  ])('answers nothing on %s', (_how, leave) => {
    const p = prompt({ initial: 'kept' });
    leave(p);
    expect(p.order).toEqual(['resolve:undefined', 'close']);
  });

  it('keeps Escape from the page and presses inside from the backdrop', () => {
    const p = prompt({});
    const seen = vi.fn();
    document.addEventListener('keydown', seen);
    try {
      press(p.host.querySelector('input')!);
      expect(p.resolve).not.toHaveBeenCalled();
      key(p.host.querySelector('input')!, { key: 'Escape' });
      expect(seen).not.toHaveBeenCalled();
    } finally {
      document.removeEventListener('keydown', seen);
    }
  });

  it('asks a confirmation: the question, Cancel focused, the danger button answers the empty text', () => {
    const p = prompt({ label: 'ส่ง 3 ภาพ?', confirm: 'ส่ง' });
    expect(p.host.querySelector('.modal-question')!.textContent).toBe('ส่ง 3 ภาพ?');
    expect(p.host.querySelector('input')).toBeNull();
    expect(document.activeElement).toBe(p.buttons()[0]);
    expect(p.buttons()[1].className).toBe('danger');
    click(p.buttons()[1]);
    expect(p.order).toEqual(['resolve:', 'close']);
  });

  it('offers a choice: one button per answer in order, the last focused and marked on', () => {
    const p = prompt({
      label: 'คนไข้คนใหม่',
      choices: [
        { value: 'replace', label: 'แทนที่' },
        { value: 'together', label: 'ดูด้วยกัน' },
      ],
    });
    expect(p.buttons().map((b) => [b.textContent, b.className])).toEqual([
      ['Cancel', ''],
      ['แทนที่', ''],
      ['ดูด้วยกัน', 'on'],
    ]);
    expect(document.activeElement).toBe(p.buttons()[2]);
    click(p.buttons()[1]);
    click(p.buttons()[2]);
    expect(p.order).toEqual(['resolve:replace', 'close']);
  });
});

function windowDialog(canSave = true, initial = { ww: 400, wl: 12.3456 }) {
  const onApply = vi.fn();
  const onClose = vi.fn();
  mounted = mount(<WindowDialog initial={initial} canSave={canSave} onApply={onApply} onClose={onClose} />);
  const host = mounted.host;
  const inputs = [...host.querySelectorAll('input')] as HTMLInputElement[];
  const ok = host.querySelector('button[type=submit]') as HTMLButtonElement;
  return { host, inputs, ok, onApply, onClose, form: host.querySelector('form')! };
}

describe('WindowDialog', () => {
  it('starts from the current window with the level focused', () => {
    const d = windowDialog(true, { ww: 1234.6, wl: 19.999 });
    expect(d.inputs.map((i) => i.value)).toEqual(['20', '1235', '']);
    expect(document.activeElement).toBe(d.inputs[0]);
    expect(d.form.getAttribute('aria-label')).toBe('กำหนด W/L');
    expect(d.form.className).toBe('modal window-dialog');
    expect(d.inputs[2].maxLength).toBe(40);
    expect(d.inputs[2].placeholder).toBe('เช่น Temporal bone');
  });

  it.each([
    ['0', '40', true],
    ['-10', '40', true],
    ['200001', '40', true],
    ['200000', '40', false],
    ['400', '-100000', false],
    ['400', '1.2.3', true],
    ['1,500', '-1,000.5', false],
  ])('width %j and level %j: OK disabled %s', (width, level, disabled) => {
    const d = windowDialog(false);
    typeInto(d.inputs[1], width);
    typeInto(d.inputs[0], level);
    expect(d.ok.disabled).toBe(disabled);
    expect(d.inputs[0].getAttribute('aria-invalid')).toBe(String(Number.isNaN(Number(level.replace(/,/g, '')))));
  });

  it('applies the typed window and the trimmed preset name, then closes', () => {
    const d = windowDialog();
    typeInto(d.inputs[0], '-1,000.5');
    typeInto(d.inputs[1], '1,500');
    typeInto(d.inputs[2], '  Temporal bone ');
    submit(d.form);
    expect(d.onApply).toHaveBeenCalledWith(1500, -1000.5, 'Temporal bone');
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(d.onApply.mock.invocationCallOrder[0]).toBeLessThan(d.onClose.mock.invocationCallOrder[0]);
  });

  it('does nothing on a submit while invalid', () => {
    const d = windowDialog();
    typeInto(d.inputs[1], '0');
    submit(d.form);
    expect(d.onApply).not.toHaveBeenCalled();
    expect(d.onClose).not.toHaveBeenCalled();
  });

  it.each([
    ['Escape', (d: ReturnType<typeof windowDialog>) => key(d.inputs[1], { key: 'Escape' })],
    ['Cancel', (d: ReturnType<typeof windowDialog>) => click(d.host.querySelector('button[type=button]')!)],
    ['a press beside it', (d: ReturnType<typeof windowDialog>) => press(d.host.querySelector('.modal-backdrop')!)],
  ])('closes on %s without applying', (_how, leave) => {
    const d = windowDialog();
    leave(d);
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(d.onApply).not.toHaveBeenCalled();
  });

  it('types digits by physical key on a Thai layout, replacing the selection', () => {
    const d = windowDialog(false, { ww: 400, wl: 40 });
    const level = d.inputs[0];
    level.setSelectionRange(0, 2);
    const taken = !key(level, { key: 'ภ', code: 'Digit3' });
    expect(taken).toBe(true);
    expect(level.value).toBe('3');
    key(level, { key: 'ถ', code: 'Numpad5' });
    key(level, { key: 'ข', code: 'Minus' });
    expect(level.value).toBe('35-');
    expect(level.selectionStart).toBe(3);
  });

  it.each([
    ['a key that already gives a digit', { key: '7', code: 'Digit7' }],
    ['Shift with a digit key', { key: '#', code: 'Digit3', shiftKey: true }],
    ['Ctrl with a digit key', { key: 'a', code: 'Digit3', ctrlKey: true }],
    ['a letter key', { key: 'ฟ', code: 'KeyA' }],
  ])('leaves %s to its normal course', (_what, init) => {
    const d = windowDialog(false, { ww: 400, wl: 40 });
    expect(key(d.inputs[0], init)).toBe(true);
    expect(d.inputs[0].value).toBe('40');
  });
});
