// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { fire, mount, typeInto } from '../../testing/mount';
import type { Mounted } from '../../testing/mount';
import { fakeLines } from '../../testing/fakeLines';
import RecistPanel from './RecistPanel';
import { recistKey } from './sheet';

describe('RECIST panel', () => {
  let panel: Mounted | undefined;
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    panel?.unmount();
    vi.useRealTimers();
  });

  function open(patient = 'P1') {
    const lines = fakeLines();
    const props = {
      patient,
      hidden: false,
      dateOf: () => '20240110',
      patientOf: () => patient,
      onNote: vi.fn(),
      onBadge: vi.fn(),
      onClose: vi.fn(),
      copy: vi.fn((_text: string) => Promise.resolve()),
      lines: lines.library,
    };
    panel = mount(<RecistPanel {...props} />);
    const host = panel.host;
    const field = (label: string) => host.querySelector<HTMLInputElement>(`[aria-label="${label}"]`)!;
    const button = (label: string) =>
      [...host.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === label || b.textContent === label)!;
    const click = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    const typeSize = (label: string, text: string, key = 'Enter') => {
      const input = field(label);
      act(() => input.focus());
      typeInto(input, text);
      fire(input, new KeyboardEvent('keydown', { key, bubbles: true }));
    };
    return { props, host, lines, field, button, click, typeSize };
  }

  it('sums typed sizes, shows the change and the response, and reports the badge', () => {
    const p = open();
    p.typeSize('T1 baseline (mm)', '20');
    p.typeSize('T2 baseline (mm)', '30');
    expect(p.props.onBadge).toHaveBeenLastCalledWith('Σ 50.0 mm');
    expect(p.host.querySelector('.recist-response')!.textContent).toBe('baseline');
    p.typeSize('T1 ครั้งนี้ (mm)', '14');
    p.typeSize('T2 ครั้งนี้ (mm)', '20');
    const sums = [...p.host.querySelectorAll('.recist-sum')].map((s) => s.textContent);
    expect(sums).toEqual(['50.0 mm', '34.0 mm −32.0%']);
    expect(p.host.querySelector('.recist-sum .good')).not.toBeNull();
    expect(p.host.querySelector('.recist-response')!.className).toBe('recist-response r-PR');
    expect(p.props.onBadge).toHaveBeenLastCalledWith('PR −32.0%');
    expect(p.field('T1 ครั้งนี้ (mm)').title).toBe('14.0 mm · −30.0% จาก baseline · พิมพ์เอง');
    p.click(p.button('Copy'));
    expect(p.props.copy.mock.calls[0][0]).toContain('Overall response: PR (Partial response)');
  });

  it('drops the typed text on Escape and a size it does not take', () => {
    const p = open();
    p.typeSize('T1 baseline (mm)', '12,34');
    expect(p.field('T1 baseline (mm)').value).toBe('12.3');
    p.typeSize('T1 baseline (mm)', '55', 'Escape');
    expect(p.field('T1 baseline (mm)').value).toBe('12.3');
    p.typeSize('T1 baseline (mm)', '-3');
    expect(p.field('T1 baseline (mm)').value).toBe('12.3');
    p.typeSize('T1 baseline (mm)', '');
    expect(p.field('T1 baseline (mm)').value).toBe('');
  });

  it('links a measured line: the cell is linked until the line is removed', () => {
    const p = open();
    p.lines.draw('a', { length: 18.26, unit: 'mm' });
    p.click(p.button('T1 baseline: ใช้เส้นที่วัด'));
    expect(p.field('T1 baseline (mm)').value).toBe('18.3');
    expect(p.field('T1 baseline (mm)').closest('.recist-cell')!.classList.contains('linked')).toBe(true);
    act(() => p.lines.move('a', { length: 19, unit: 'mm' }));
    expect(p.field('T1 baseline (mm)').value).toBe('19.0');
    act(() => p.lines.remove('a'));
    expect(p.field('T1 baseline (mm)').closest('.recist-cell')!.classList.contains('linked')).toBe(false);
    expect(p.field('T1 baseline (mm)').value).toBe('19.0');
  });

  it('clears a lesion on a second press within 3 s; a press after that arms it again', () => {
    vi.useFakeTimers();
    const p = open();
    p.typeSize('T1 baseline (mm)', '20');
    const clear = () => p.button('ล้าง T1');
    p.click(clear());
    expect(clear().textContent).toBe('?');
    act(() => void vi.advanceTimersByTime(3001));
    expect(clear().textContent).toBe('✕');
    p.click(clear());
    act(() => void vi.advanceTimersByTime(2000));
    p.click(clear());
    expect(p.field('T1 baseline (mm)').value).toBe('');
    expect(clear().disabled).toBe(true);
  });

  it('starts a follow-up on confirmation, keeping the baselines', () => {
    const p = open();
    p.typeSize('T1 baseline (mm)', '20');
    p.typeSize('T1 ครั้งนี้ (mm)', '25');
    p.click(p.button('Follow-up ใหม่'));
    p.click(p.button('ยืนยัน?'));
    expect(p.field('T1 ครั้งนี้ (mm)').value).toBe('');
    expect(p.field('T1 baseline (mm)').value).toBe('20.0');
    expect(p.host.querySelector('.recist-side .sub')!.textContent).toBe('ครั้งก่อน  25.0 mm · nadir 20.0 mm');
  });

  it("follows the other window's changes to this patient's sheet", () => {
    const p = open();
    p.typeSize('T1 baseline (mm)', '20');
    const stored = JSON.parse(localStorage.getItem(recistKey('P1'))!);
    stored.lesions[1] = { site: 'Liver', node: false, base: { mm: 30 } };
    localStorage.setItem(recistKey('P1'), JSON.stringify(stored));
    act(() => void window.dispatchEvent(new StorageEvent('storage', { key: recistKey('P1') })));
    expect(p.field('T2 baseline (mm)').value).toBe('30.0');
    expect(p.field('T2 อวัยวะ').value).toBe('Liver');
  });

  it('hides without losing its sheet and clears the badge when it goes', () => {
    const p = open();
    p.typeSize('T1 baseline (mm)', '20');
    panel!.render(<RecistPanel {...p.props} hidden />);
    expect(p.host.querySelector('section')!.hidden).toBe(true);
    expect(p.field('T1 baseline (mm)').value).toBe('20.0');
    panel!.unmount();
    panel = undefined;
    expect(p.props.onBadge).toHaveBeenLastCalledWith(undefined);
  });
});
