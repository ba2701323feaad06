import { afterAll, describe, expect, it, vi } from 'vitest';
import { setToolNotice } from '../../tools/toolNotice';
import { BleedVolumeTool } from './BleedVolumeTool';

const measure = vi.hoisted(() => ({ calls: 0, finish: (_v: unknown) => {} }));

vi.mock('../../tools/click/pressTarget', () => ({
  pressTarget: () => ({ viewport: {}, imageId: 'img:1', world: [0, 0, 0] }),
}));
vi.mock('./measureBleed', () => ({
  measureBleed: () => {
    measure.calls += 1;
    return new Promise((resolve) => (measure.finish = resolve));
  },
}));

describe('bleed volume tool', () => {
  const notices: string[] = [];
  const stop = setToolNotice((t) => notices.push(t));
  afterAll(stop);

  it('runs one measurement at a time and shows its result', async () => {
    const tool = new BleedVolumeTool();
    expect(tool.preMouseDownCallback({})).toBe(true);
    expect(tool.preMouseDownCallback({})).toBe(true);
    await vi.waitFor(() => expect(measure.calls).toBe(1));
    measure.finish({ ml: 23.4, abc2: 9.96, slices: 7, meanHu: 61.6 });
    await vi.waitFor(() => expect(notices).toHaveLength(1));
    expect(notices[0]).toMatch(/^ปริมาตรเลือดออก ≈ 23 mL \(ABC\/2 = 10\.0 mL\) · เฉลี่ย 62 HU · 7 slice · /);
    tool.preMouseDownCallback({});
    await vi.waitFor(() => expect(measure.calls).toBe(2));
    measure.finish('วัดปริมาตรเลือดออก: ใช้กับ CT เท่านั้น');
    await vi.waitFor(() => expect(notices.at(-1)).toBe('วัดปริมาตรเลือดออก: ใช้กับ CT เท่านั้น'));
  });
});
