import { describe, expect, it } from 'vitest';
import { bodyPartRefusal, contrastRefusal, formatMl, refusals } from './bleedTexts';
import { growRegion, sliceImage, startingPixel, voxelLimit } from './grow';
import type { AxesOf, SliceImage } from './grow';
import { bloodMask, openingRadius } from './masks';
import { orderSlices } from './sliceOrder';

/** Axes along x and y through the region's bounding box (enough for discs and boxes). */
const boxAxes: AxesOf = (region, columns) => {
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  region.forEach((v, i) => {
    if (!v) return;
    const x = i % columns;
    const y = Math.floor(i / columns);
    [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
  });
  const cy = (y0 + y1) / 2;
  const cx = (x0 + x1) / 2;
  return { long: [[x0 - 0.5, cy], [x1 + 0.5, cy]], cross: [[cx, y0 - 0.5], [cx, y1 + 0.5]] };
};

/** A head-like volume: brain at 30 HU with a clot of 70 HU, given as a test per voxel (mm from the centre). */
function volume(size: number, slices: number, sx: number, gap: number, clot: (x: number, y: number, z: number) => boolean) {
  const c = (size - 1) / 2;
  const zc = (slices - 1) / 2;
  const r = openingRadius(sx, sx);
  return Array.from({ length: slices }, (_, k) => {
    const hu = new Float32Array(size * size);
    for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) hu[y * size + x] = clot((x - c) * sx, (y - c) * sx, (k - zc) * gap) ? 70 : 30;
    return sliceImage(hu, size, size, r);
  });
}

function grow(images: SliceImage[], o: { size: number; sx: number; gap: number; start?: number; seed?: [number, number] }) {
  const mid = Math.floor(images.length / 2);
  return growRegion({
    columns: o.size,
    rows: o.size,
    sx: o.sx,
    sy: o.sx,
    gap: o.gap,
    sliceCount: images.length,
    start: o.start ?? mid,
    seed: o.seed ?? [Math.floor(o.size / 2), Math.floor(o.size / 2)],
    slice: async (s) => images[s],
    axes: boxAxes,
  });
}

describe('bleed volume', () => {
  it.each([
    ['0.5 mm pixels, 1 mm slices', 0.5, 1],
    ['0.45 mm pixels, 5 mm slices', 0.45, 5],
  ])('measures a sphere close to its analytic volume: %s', async (_n, sx, gap) => {
    const R = 15;
    const size = Math.ceil((2 * R + 10) / sx);
    const slices = Math.ceil((2 * R + 4 * gap) / gap) | 1;
    const images = volume(size, slices, sx, gap, (x, y, z) => x * x + y * y + z * z <= R * R);
    const result = await grow(images, { size, sx, gap });
    if ('message' in result) throw new Error(result.message);
    const analytic = ((4 / 3) * Math.PI * R ** 3) / 1000;
    expect(Math.abs(result.ml - analytic) / analytic).toBeLessThan(0.05);
    // Kothari's weights on a sphere: C = 2R × (0.5 + 0.5 × (√0.75 − 0.5)), so ABC/2 ≈ 2.73 R³
    const kothari = (2 * R * 2 * R * 2 * R * (0.5 + 0.5 * (Math.sqrt(0.75) - 0.5))) / 2 / 1000;
    expect(Math.abs(result.abc2 - kothari) / kothari).toBeLessThan(0.1);
    expect(result.meanHu).toBeCloseTo(70, 0);
    expect(Math.abs(result.largest - Math.floor(slices / 2))).toBeLessThanOrEqual(1);
  });

  it('does not count blood that only touches the clot across a gap', async () => {
    const images = volume(60, 9, 1, 2, (x, y, z) => Math.hypot(x + 12, y, z) <= 8 || Math.hypot(x - 14, y, z) <= 8);
    const result = await grow(images, { size: 60, sx: 1, gap: 2, seed: [17, 29] });
    if ('message' in result) throw new Error(result.message);
    const one = ((4 / 3) * Math.PI * 8 ** 3) / 1000;
    expect(result.ml).toBeGreaterThan(one * 0.85);
    expect(result.ml).toBeLessThan(one * 1.15);
  });

  /** A 10 × 5 pixel block on five slices: 250 voxels, masks given directly. */
  function block(slices: number): SliceImage[] {
    return Array.from({ length: slices }, () => {
      const mask = new Uint8Array(400);
      for (let y = 5; y < 10; y++) for (let x = 5; x < 15; x++) mask[y * 20 + x] = 1;
      return { hu: new Float32Array(400).fill(60), mask };
    });
  }

  it.each([
    ['a region of exactly the voxel limit is accepted', 10, 'accepted'],
    ['one voxel over the limit is refused', 10.05, refusals.tooLarge],
  ])('%s', async (_n, gap, expected) => {
    // 10 mm pixels: the limit is 2500 / gap voxels (250 at 10 mm, 249 at 10.05 mm)
    const result = await growRegion({
      columns: 20, rows: 20, sx: 10, sy: 10, gap, sliceCount: 5, start: 2, seed: [7, 7],
      slice: async (s) => block(5)[s],
      axes: boxAxes,
    });
    expect(voxelLimit(10, 10, gap)).toBe(gap === 10 ? 250 : 249);
    expect('message' in result ? result.message : 'accepted').toBe(expected);
  });

  it('refuses a slice of another size met while growing', async () => {
    const images = block(5);
    const result = await growRegion({
      columns: 20, rows: 20, sx: 1, sy: 1, gap: 1, sliceCount: 5, start: 2, seed: [7, 7],
      slice: async (s) => (s === 3 ? undefined : images[s]),
      axes: boxAxes,
    });
    expect(result).toEqual({ message: refusals.sizeMismatch });
  });

  it('weights slices for ABC/2: full from 75 %, half from 25 % of the largest', async () => {
    // areas 100, 80 (≥ 75 %), 30 (≥ 25 %), 20 (< 25 %) pixels on 2 mm slices
    const widths = [10, 8, 3, 2];
    const images = widths.map((w) => {
      const mask = new Uint8Array(400);
      for (let y = 2; y < 12; y++) for (let x = 2; x < 2 + w; x++) mask[y * 20 + x] = 1;
      return { hu: new Float32Array(400).fill(60), mask };
    });
    const result = await growRegion({
      columns: 20, rows: 20, sx: 1, sy: 1, gap: 2, sliceCount: 4, start: 0, seed: [3, 3],
      slice: async (s) => images[s],
      axes: boxAxes,
    });
    if ('message' in result) throw new Error(result.message);
    expect(result.ml).toBeCloseTo((230 * 2) / 1000, 6);
    // A = B = 10 mm, C = 2 + 2 + 1 + 0 mm
    expect(result.abc2).toBeCloseTo((10 * 10 * 5) / 2 / 1000, 6);
    expect(result.slices).toBe(4);
  });
});

describe('bleed refusals and limits', () => {
  it.each([
    ['NONE', undefined, undefined],
    ['-', undefined, undefined],
    [' no ', undefined, undefined],
    ['', [], undefined],
    ['OMNIPAQUE', undefined, refusals.contrast],
    [['IOHEXOL', '350'], undefined, refusals.contrast],
    [undefined, [{ agent: 'x' }], refusals.contrast],
  ])('contrast agent %j, sequence %j', (agent, sequence, expected) => {
    expect(contrastRefusal(agent, sequence)).toBe(expected);
  });

  it.each([
    ['', undefined],
    ['  head ', undefined],
    ['BRAIN_NECK', undefined],
    ['NEUROCRANIUM', undefined],
    ['chest', refusals.bodyPart('CHEST')],
  ])('body part "%s"', (part, expected) => {
    expect(bodyPartRefusal(part)).toBe(expected);
  });

  const axial = (z: number) => ({ rowCosines: [1, 0, 0], columnCosines: [0, 1, 0], imagePositionPatient: [0, 0, z] });
  const at = (gaps: number[]) => gaps.reduce((zs, g) => [...zs, zs[zs.length - 1] - g], [0]).map(axial);

  it.each([
    ['even gaps', [5, 5, 5, 5], 5],
    ['5, 5, 5, 6.2 mm within tolerance', [5, 5, 5, 6.2], 5],
    ['5, 5, 5, 6.3 mm', [5, 5, 5, 6.3], refusals.unevenGaps],
    ['a duplicated slice', [5, 0, 5], refusals.unevenGaps],
    ['the upper middle gap of an even count', [4, 4, 5, 5], 5],
  ])('slice gaps: %s', (_n, gaps, expected) => {
    const result = orderSlices(at(gaps).reverse());
    expect('message' in result ? result.message : result.gap).toBe(expected);
  });

  it('sorts slices by position and refuses a slice without one', () => {
    const result = orderSlices([axial(10), axial(0), axial(5)]);
    expect(result).toMatchObject({ order: [1, 2, 0], gap: 5 });
    expect(orderSlices([axial(0), { ...axial(1), imagePositionPatient: undefined }, axial(2)])).toEqual({ message: refusals.noPosition });
    expect(orderSlices([{ imagePositionPatient: [0, 0, 0] }, axial(1)])).toEqual({ message: refusals.noPosition });
  });

  it.each([
    [0.5, 2],
    [1, 1],
    [0.2, 5],
    [3, 1],
  ])('opening radius for %s mm pixels is %s', (sx, r) => {
    expect(openingRadius(sx, sx)).toBe(r);
  });

  it('opening removes blood-density specks narrower than the square', () => {
    const smoothed = new Float32Array(20 * 20).fill(20);
    for (let y = 4; y < 12; y++) for (let x = 4; x < 12; x++) smoothed[y * 20 + x] = 60;
    smoothed[15 * 20 + 15] = 60;
    smoothed[16 * 20 + 15] = 60;
    const mask = bloodMask(smoothed, 20, 20, 1);
    expect(mask.reduce((a, b) => a + b, 0)).toBe(64);
    expect(mask[15 * 20 + 15]).toBe(0);
  });

  it.each([
    ['a click in the clot', [10, 10], [10, 10]],
    ['a click at 44 HU finds blood within 3 pixels', [5, 10], [8, 7]],
    ['a click at 44 HU with no blood within 3 pixels', [4, 10], refusals.noBloodNear],
    ['a click on the image border', [0, 10], refusals.offImage],
    ['a click on brain', [2, 2], refusals.notBlood(30)],
    ['a click on bone', [17, 17], refusals.notBlood(700)],
  ])('%s', (_n, [x, y], expected) => {
    const smoothed = new Float32Array(400).fill(30);
    const mask = new Uint8Array(400);
    for (let yy = 7; yy < 14; yy++) {
      for (let xx = 8; xx < 14; xx++) [smoothed[yy * 20 + xx], mask[yy * 20 + xx]] = [70, 1];
      smoothed[yy * 20 + 5] = smoothed[yy * 20 + 4] = 44;
    }
    smoothed[17 * 20 + 17] = 700;
    const start = startingPixel({ hu: smoothed, smoothed, mask }, 20, 20, x, y);
    expect('message' in start ? start.message : start).toEqual(expected);
  });

  it.each([
    [9.96, '10.0'],
    [10.4, '10'],
    [0.04, '0.0'],
    [7.44, '7.4'],
    [23.5, '24'],
  ])('formatMl(%s) is "%s"', (v, text) => {
    expect(formatMl(v)).toBe(text);
  });
});
