// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { click, mount } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { CornerText } from './CornerText';
import type { CornerTextProps } from './CornerText';
import type { CornerData } from './cornerData';
import { sliceTarget, thumbGeometry } from './SliceBar';

const data: CornerData = {
  patient: ['นายสมชาย ใจดี', 'HN 0012345'],
  topLeft: ['M 44Y', '10/01/2024 10:20'],
  series: 'CT ABDOMEN',
  topRight: ['ST 5 mm'],
  institution: 'โรงพยาบาลทดสอบ',
  bottomLeft: ['Im 3/40', 'Zoom 100%'],
  se: 'Se 2',
  bottomRight: ['W 400 · L 40', 'W 1 · Lx'],
  trust: { text: '≈ ระยะโดยประมาณ', level: 'approx' },
  flags: ['Lossy 10:1'],
  markers: { top: 'A', right: 'L', bottom: 'P', left: 'R' },
};

let mounted: Mounted | undefined;
afterEach(() => mounted?.unmount());

function corner(patch: Partial<CornerTextProps> = {}) {
  const onWindow = vi.fn();
  mounted?.unmount();
  mounted = mount(<CornerText data={data} textShown namesHidden={false} otherPatient={false} onWindow={onWindow} {...patch} />);
  const text = (selector: string) => [...mounted!.host.querySelectorAll(selector)].map((e) => e.textContent);
  return { host: mounted.host, text, onWindow };
}

describe('corner text', () => {
  it('lays out every corner with the text flag on', () => {
    const c = corner({ prior: 'PRIOR · 01/01/2023', otherPatient: true });
    expect(c.text('.corner.tl > div')).toEqual(['นายสมชาย ใจดี', 'HN 0012345', 'M 44Y', '10/01/2024 10:20']);
    expect(c.text('.corner.tl .strong')).toEqual(['นายสมชาย ใจดี']);
    expect(c.text('.corner.tr > *')).toEqual(['⚠ คนละคนไข้กับช่องที่เลือก', 'PRIOR · 01/01/2023', 'CT ABDOMEN', 'ST 5 mm', 'โรงพยาบาลทดสอบ']);
    expect(c.text('.corner.bl .im-line')).toEqual(['Se 2 · Im 3/40']);
    expect(c.text('.corner.bl > div')).toEqual(['Se 2 · Im 3/40', 'Zoom 100%']);
    expect(c.text('.corner.br > *')).toEqual(['W 400 · L 40', 'W 1 · Lx', '≈ ระยะโดยประมาณ', 'Lossy 10:1']);
    expect(c.text('.marker')).toEqual(['A', 'L', 'P', 'R']);
  });

  it('makes the W/L line a button that asks for the window dialog', () => {
    const c = corner();
    const button = c.host.querySelector('button.window-line') as HTMLButtonElement;
    expect([button.textContent, button.tabIndex, button.title]).toEqual(['W 400 · L 40', -1, 'กำหนด W/L เอง (⇧W)']);
    expect(c.host.querySelectorAll('button').length).toBe(1);
    click(button);
    expect(c.onWindow).toHaveBeenCalledTimes(1);
  });

  it('with the text flag off keeps only the tags, the note, uncertain trust, flags and letters', () => {
    const c = corner({ textShown: false, prior: 'PRIOR · x', otherPatient: true, maximizedFrom: '1×2' });
    expect(c.text('.corner.tl > div')).toEqual([]);
    expect(c.text('.corner.tr > *')).toEqual(['⚠ คนละคนไข้กับช่องที่เลือก', 'PRIOR · x']);
    expect(c.text('.corner.bl > div')).toEqual(['ขยายจาก 1×2 · ดับเบิลคลิกเพื่อกลับ']);
    expect(c.text('.corner.br > *')).toEqual(['≈ ระยะโดยประมาณ', 'Lossy 10:1']);
    expect(c.host.querySelector('.window-line')).toBeNull();
    expect(c.text('.marker')).toEqual(['A', 'L', 'P', 'R']);
  });

  it.each([
    ['exact', false, false],
    ['approx', false, true],
    ['none', false, true],
    ['exact', true, true],
  ])('trust level %s with text shown %s: trust line shown %s', (level, textShown, shown) => {
    const c = corner({ textShown, data: { ...data, trust: { text: 'T', level } } });
    expect(c.text('.trust:not(.approx), .trust.none, .trust.approx').includes('T')).toBe(shown);
  });

  it('hides the patient lines, their emphasis and the institution while names are hidden', () => {
    const c = corner({ namesHidden: true });
    expect(c.text('.corner.tl > div')).toEqual(['M 44Y', '10/01/2024 10:20']);
    expect(c.host.querySelector('.strong')).toBeNull();
    expect(c.text('.corner.tr > *')).toEqual(['CT ABDOMEN', 'ST 5 mm']);
  });

  it('shows the first image line alone without a series number, and no letters without markers', () => {
    const c = corner({ data: { ...data, se: '', markers: undefined } });
    expect(c.text('.corner.bl > div')).toEqual(['Im 3/40', 'Zoom 100%']);
    expect(c.host.querySelector('.im-line')).toBeNull();
    expect(c.host.querySelector('.marker')).toBeNull();
  });
});

describe('slice bar geometry', () => {
  it.each([
    // y, top, height, count, target
    [100, 100, 200, 10, 0],
    [300, 100, 200, 10, 9],
    [50, 100, 200, 10, 0],
    [999, 100, 200, 10, 9],
    [200, 100, 200, 3, 1],
    [160, 100, 200, 5, 1],
    [100, 100, 0, 5, 0],
  ])('a pointer at %d on a bar from %d of %d px over %d images jumps to %d', (y, top, height, count, target) => {
    expect(sliceTarget(y, top, height, count)).toBe(target);
  });

  it.each([
    [0, 3, 0, 'max(14px, 33.333333333333336%)'],
    [2, 3, 100, 'max(14px, 33.333333333333336%)'],
    [1, 201, 0.5, 'max(14px, 0.4975124378109453%)'],
  ])('image %d of %d puts the thumb at %d %% with height %s', (shown, count, percent, height) => {
    expect(thumbGeometry(shown, count)).toEqual({ percent, height });
  });
});
