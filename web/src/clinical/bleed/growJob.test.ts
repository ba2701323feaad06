import { describe, expect, it } from 'vitest';
import { refusals } from './bleedTexts';
import { growRegion, sliceImage } from './grow';
import { runGrowJob } from './growJob';
import type { GrowJob } from './growJob';
import { openingRadius } from './masks';
import { regionAxes } from '../../tools/click/regionAxes';

// Stored values of a head CT with the rescale −1024: brain at 30 HU, a clot of 70 HU (10 mm radius) around slice 4.
const size = 48;
const sx = 0.5;
const gap = 2;
const slices = 9;
const c = (size - 1) / 2;
const stored = Array.from({ length: slices }, (_, k) => {
  const v = new Int16Array(size * size);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) v[y * size + x] = 1024 + (Math.hypot((x - c) * sx, (y - c) * sx, (k - 4) * gap) <= 10 ? 70 : 30);
  return v;
});
const job: GrowJob = { columns: size, rows: size, sx, sy: sx, gap, sliceCount: slices, start: 4, click: [24, 24], radius: openingRadius(sx, sx) };
const given = (k: number) => Promise.resolve({ pixels: stored[k], slope: 1, intercept: -1024 });

describe('the grow job', () => {
  it("grows from the rescaled pixels the region that the series' Hounsfield images give", async () => {
    const asked: number[] = [];
    const answer = await runGrowJob(job, (k) => (asked.push(k), given(k)));
    if ('message' in answer) throw new Error(answer.message);
    const images = stored.map((v) => sliceImage(Float32Array.from(v, (p) => p - 1024), size, size, job.radius));
    const direct = await growRegion({ ...job, seed: [24, 24], slice: async (s) => images[s], axes: regionAxes });
    if ('message' in direct) throw new Error(direct.message);
    expect(answer.seed).toEqual([24, 24]);
    expect({ ...answer.region, regions: [...answer.region.regions] }).toEqual({ ...direct, regions: [...direct.regions] });
    // each slice is asked for once, the clicked one first
    expect(asked[0]).toBe(4);
    expect(new Set(asked).size).toBe(asked.length);
  });

  it.each([
    ['a click on brain, far from the clot', { click: [3, 3] as [number, number] }, () => given, refusals.notBlood(30)],
    ['an unusable clicked slice', {}, () => () => Promise.resolve(undefined), refusals.sizeMismatch],
    ['an unusable slice the clot reaches', {}, () => (k: number) => (k === 5 ? Promise.resolve(undefined) : given(k)), refusals.sizeMismatch],
  ])('refuses %s', async (_, change, pixels, text) => {
    expect(await runGrowJob({ ...job, ...change }, pixels())).toEqual({ message: text });
  });
});
