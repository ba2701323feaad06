import { describe, expect, it, vi } from 'vitest';
import { makeWindow } from '../../testing/appHarness';
import type { SummaryRequest } from '../../capture/summaryImage';
import { aspectsSummary, bleedSummary } from './summaries';
import type { BleedFacts } from './summaries';

const made: { request: SummaryRequest; name: string; index: number }[] = [];
vi.mock('../../capture/makeSummary', () => ({
  makeSummaryImage: async (_ctx: unknown, viewport: { getCurrentImageIdIndex(): number }, request: SummaryRequest, name: string) => {
    made.push({ request, name, index: viewport.getCurrentImageIdIndex() });
    return true;
  },
}));

function windowOnSlice(index: number) {
  const w = makeWindow();
  const viewport = {
    index,
    getImageIds: () => ['a', 'b', 'c', 'd', 'e', 'f'],
    getCurrentImageIdIndex: () => viewport.index,
    setImageIdIndex: async (k: number) => void (viewport.index = k),
    render: () => {},
  };
  w.store.held.viewports.set(0, viewport);
  return { w, viewport };
}

const facts: BleedFacts = { volumeMl: 23.46, abcMl: 25.1, meanHu: 62.6, sliceCount: 7, largestIndex: 4 };
const formatMl = (ml: number) => ml.toFixed(1);

describe('summary images', () => {
  it('makes the bleed summary on the largest slice, after moving back to it', async () => {
    made.length = 0;
    const { w } = windowOnSlice(1);
    await bleedSummary(w.ctx, { resultOf: () => facts, formatMl });
    expect(made).toHaveLength(1);
    expect(made[0].index).toBe(4);
    expect(made[0].name).toBe('Bleed volume');
    expect(made[0].request).toMatchObject({
      title: 'Bleed volume ≈ 23.5 mL',
      description: 'Velumix Bleed volume (generated)',
      seriesNumber: 9902,
    });
    expect(made[0].request.lines.slice(0, 2)).toEqual(['ABC/2 = 25.1 mL (Kothari) · เฉลี่ย 63 HU', 'พบใน 7 slice · ภาพนี้คือ slice ที่ก้อนใหญ่ที่สุด']);
    expect(w.counted).toContain('use.bleed-summary');
  });

  it('makes nothing without a result, or when the slice changed while it settled', async () => {
    made.length = 0;
    const { w, viewport } = windowOnSlice(1);
    await bleedSummary(w.ctx, { resultOf: () => undefined, formatMl });
    expect(w.state().statusText).toBe('วัด Bleed volume ในช่องนี้ก่อน (More › Bleed volume หรือกด J)');
    w.deps.sleep = async () => void (viewport.index = 2);
    await bleedSummary(w.ctx, { resultOf: () => facts, formatMl });
    expect(w.state().statusText).toBe('สร้างภาพสรุปไม่ได้: ภาพในช่องนี้เปลี่ยนไประหว่างเตรียม ลองอีกครั้ง');
    expect(made).toHaveLength(0);
  });

  it('scores ASPECTS from the marked regions, series 9901', async () => {
    made.length = 0;
    const { w } = windowOnSlice(0);
    await aspectsSummary(w.ctx, 'L', [{ code: 'C', name: 'caudate' }, { code: 'M2', name: 'M2 cortex' }], '<svg/>');
    await aspectsSummary(w.ctx, 'R', [], '<svg/>');
    expect(made.map((m) => [m.request.title, m.request.lines[0], m.request.seriesNumber])).toEqual([
      ['ASPECTS (ซีกซ้าย) = 8 / 10', 'บริเวณที่หักคะแนน: C (caudate), M2 (M2 cortex)', 9901],
      ['ASPECTS (ซีกขวา) = 10 / 10', 'ไม่มีบริเวณที่หักคะแนน', 9901],
    ]);
  });
});
