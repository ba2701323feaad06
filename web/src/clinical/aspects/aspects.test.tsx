// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { mount } from '../../testing/mount';
import type { Mounted } from '../../testing/mount';
import AspectsPanel from './AspectsPanel';
import { aspectsSvg } from './aspectsSvg';
import { aspectsRegions, aspectsScore, markedRegionsText } from './regions';
import type { AspectsRegion } from './regions';

function parse(svg: string): Document {
  return new DOMParser().parseFromString(svg, 'image/svg+xml');
}

describe('ASPECTS diagram', () => {
  it('draws every region once, marked ones in red', () => {
    const doc = parse(aspectsSvg('R', new Set<AspectsRegion>(['M2', 'C'])));
    const regions = [...doc.querySelectorAll('[data-region]')];
    expect(regions.map((r) => r.getAttribute('data-region')).sort()).toEqual([...aspectsRegions].sort());
    const fill = (r: string) => doc.querySelector(`[data-region="${r}"]`)!.getAttribute('fill');
    expect([fill('M2'), fill('C'), fill('M1')]).toEqual(['#e5484d', '#e5484d', '#2c3340']);
    expect(doc.documentElement.getAttribute('viewBox')).toBe('0 0 494 190');
  });

  it('draws the right hemisphere on the left half, and mirrors the regions but not the labels for the left', () => {
    const labelX = (svg: string, region: string) =>
      Number([...parse(svg).querySelectorAll('text')].find((t) => t.textContent === region)!.getAttribute('x'));
    const right = aspectsSvg('R', new Set());
    const left = aspectsSvg('L', new Set());
    expect(labelX(right, 'M2')).toBeLessThan(110);
    expect(labelX(left, 'M2')).toBeCloseTo(220 - labelX(right, 'M2'), 1);
    expect(labelX(left, 'IC')).toBe(220 - 84);
    const groups = (svg: string) => [...parse(svg).querySelectorAll('g > g')].map((g) => g.getAttribute('transform'));
    expect(groups(right)).toEqual([null, null]);
    expect(groups(left)).toEqual(['translate(220,0) scale(-1,1)', 'translate(220,0) scale(-1,1)']);
    // the side letters stay where they are
    const letters = (svg: string) => [...parse(svg).querySelectorAll('text')].filter((t) => t.textContent === 'R').map((t) => t.getAttribute('x'));
    expect(letters(left)).toEqual(letters(right));
  });

  it('scores 10 less the marked regions and lists them in region order', () => {
    expect(aspectsScore(new Set())).toBe(10);
    expect(aspectsScore(new Set(aspectsRegions))).toBe(0);
    expect(markedRegionsText(new Set<AspectsRegion>(['M6', 'C', 'I']))).toBe('C (caudate), I (insular ribbon), M6 (posterior MCA, above the ganglia)');
  });
});

describe('ASPECTS panel', () => {
  let panel: Mounted | undefined;
  afterEach(() => panel?.unmount());

  function open() {
    const props = { onClose: vi.fn(), onStrokeWindow: vi.fn(), onSummary: vi.fn(() => Promise.resolve()) };
    panel = mount(<AspectsPanel {...props} />);
    const host = panel.host;
    const click = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    const region = (r: string) => host.querySelector(`[data-region="${r}"]`)!;
    const button = (text: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === text)!;
    const text = (cls: string) => host.querySelector(cls)!.textContent;
    return { props, host, click, region, button, text };
  }

  it('ignores region clicks until a side is chosen, then keeps the marks when the side changes', () => {
    const p = open();
    p.click(p.region('M1'));
    expect(p.text('.aspects-score')).toBe('เลือกซีกที่จะประเมินก่อน');
    expect(p.button('สร้างภาพสรุป').disabled).toBe(true);
    expect(p.host.querySelector('.aspects-diagram')!.classList.contains('unset')).toBe(true);

    p.click(p.button('ซีกขวาของผู้ป่วย (R)'));
    p.click(p.region('M3'));
    p.click(p.region('C'));
    expect(p.text('.aspects-score')).toBe('ASPECTS = 8 / 10');
    expect(p.text('.aspects-marked')).toBe('หัก 2 บริเวณ: C (caudate), M3 (posterior MCA cortex)');

    p.click(p.button('ซีกซ้ายของผู้ป่วย (L)'));
    expect(p.text('.aspects-score')).toBe('ASPECTS = 8 / 10');
    expect(p.host.querySelector('.aspects-diagram g > g')!.getAttribute('transform')).toBe('translate(220,0) scale(-1,1)');

    p.click(p.region('C'));
    expect(p.text('.aspects-score')).toBe('ASPECTS = 9 / 10');
    p.click(p.button('ล้าง'));
    expect(p.text('.aspects-marked')).toBe('ยังไม่ได้เลือก: คลิกบริเวณที่เห็น hypoattenuation ให้เป็นสีแดง');
    expect(p.button('ล้าง').disabled).toBe(true);
  });

  it('makes the summary with the side and marks, busy until it completes', async () => {
    const p = open();
    let finish!: () => void;
    p.props.onSummary.mockImplementation(() => new Promise<void>((r) => (finish = r)));
    p.click(p.button('ซีกซ้ายของผู้ป่วย (L)'));
    p.click(p.region('I'));
    p.click(p.button('สร้างภาพสรุป'));
    expect(p.props.onSummary).toHaveBeenCalledWith('L', new Set(['I']));
    expect(p.button('กำลังสร้าง…').disabled).toBe(true);
    await act(async () => finish());
    expect(p.button('สร้างภาพสรุป').disabled).toBe(false);
    p.click(p.button('W/L Stroke'));
    expect(p.props.onStrokeWindow).toHaveBeenCalled();
  });

  it('closes on Escape', () => {
    const p = open();
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(p.props.onClose).toHaveBeenCalled();
  });
});
