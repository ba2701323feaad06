import { describe, expect, it } from 'vitest';
import { boxSmooth, floodFill, growRegion } from './growRegion';
import { groupSlicePlanes, nearestPlaneIndex, planeCutOfRectangle } from './planes';
import { regionAxes } from './regionAxes';

/** A dark image with discs: each {cx, cy, r, value}; an optional soft rim of the given width. */
function image(size: number, discs: { cx: number; cy: number; r: number; value: number; rim?: number }[], background = 0): Float32Array {
  const px = new Float32Array(size * size).fill(background);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      for (const d of discs) {
        const dist = Math.hypot(x - d.cx, y - d.cy);
        if (dist <= d.r) px[y * size + x] = d.value;
        else if (d.rim && dist <= d.r + d.rim) px[y * size + x] = background + ((d.value - background) * (d.r + d.rim - dist)) / d.rim;
      }
    }
  }
  return px;
}

const extent = (p: [number, number][], sx = 1, sy = 1) => Math.hypot((p[1][0] - p[0][0]) * sx, (p[1][1] - p[0][1]) * sy);

describe('auto size region growing', () => {
  it('measures a bright disc of 20 pixels diameter as about 20 × 20', () => {
    const px = image(128, [{ cx: 64, cy: 64, r: 9.5, value: 1000 }]);
    const grown = growRegion(px, 128, 128, 64, 64, 1000 / 12);
    if (typeof grown === 'string') throw new Error(grown);
    const axes = regionAxes(grown.region, 128, 128, 1, 1);
    expect(extent(axes.long)).toBeGreaterThan(18.5);
    expect(extent(axes.long)).toBeLessThan(21.5);
    expect(extent(axes.cross)).toBeGreaterThan(17.5);
    expect(extent(axes.cross)).toBeLessThan(21.5);
  });

  it('refines a soft rim to the half-way grey level', () => {
    // Core of radius 7, rim falling linearly to the background over 2.5 pixels: half-way at radius 8.25.
    const px = image(128, [{ cx: 64, cy: 64, r: 7, value: 1000, rim: 2.5 }]);
    const grown = growRegion(px, 128, 128, 64, 64, 1000 / 12);
    if (typeof grown === 'string') throw new Error(grown);
    // The first region (values within the tolerance of the core) stops inside the rim.
    const smooth = boxSmooth(px, 128, 128);
    const first = floodFill(128, 128, 64, 64, (i) => Math.abs(smooth[i] - smooth[64 * 128 + 64]) <= 1000 / 12);
    if (typeof first === 'string') throw new Error(first);
    expect(grown.pixels).toBeGreaterThan(first.pixels * 1.2);
    const axes = regionAxes(grown.region, 128, 128, 1, 1);
    expect(extent(axes.long)).toBeGreaterThan(15);
    expect(extent(axes.long)).toBeLessThan(18.5);
  });

  it('measures in millimetres on non-square pixels', () => {
    // An ellipse that is a 20 mm circle on pixels 0.5 mm wide and 1 mm high: 40 × 20 pixels.
    const cols = 128;
    const rows = 64;
    const px = new Float32Array(cols * rows);
    for (let y = 0; y < rows; y++) for (let x = 0; x < cols; x++) if (Math.hypot((x - 64) * 0.5, y - 32) <= 9.6) px[y * cols + x] = 1000;
    const grown = growRegion(px, cols, rows, 64, 32, 80);
    if (typeof grown === 'string') throw new Error(grown);
    const axes = regionAxes(grown.region, cols, rows, 0.5, 1);
    expect(extent(axes.long, 0.5, 1)).toBeGreaterThan(18.5);
    expect(extent(axes.long, 0.5, 1)).toBeLessThan(21.5);
    expect(extent(axes.cross, 0.5, 1)).toBeGreaterThanOrEqual(17);
  });

  it.each([
    ['a click on a uniform background larger than 12 % of the image leaks', image(64, []), 'leak'],
    ['a 2-pixel (diagonal) speck is too small', (() => {
      const px = image(64, []);
      px[32 * 64 + 32] = 1000;
      px[33 * 64 + 33] = 1000;
      return px;
    })(), 'small'],
  ])('%s', (_name, px, result) => {
    expect(growRegion(px, 64, 64, 32, 32, 1000 / 12)).toBe(result);
  });

  it('keeps the first region when the refinement leaks', () => {
    // A disc on a background that has the lesion's value far away: refinement still holds.
    const px = image(128, [{ cx: 64, cy: 64, r: 8, value: 500 }], 0);
    const grown = growRegion(px, 128, 128, 64, 64, 20);
    expect(typeof grown).toBe('object');
  });
});

describe('slice planes', () => {
  const axial = (z: number) => ({ rowCosines: [1, 0, 0], columnCosines: [0, 1, 0], imagePositionPatient: [0, 0, z] });
  const localizer = { rowCosines: [0, 1, 0], columnCosines: [0, 0, -1], imagePositionPatient: [0, 0, 0] };

  it('keeps the largest group of parallel images, leaving a localizer out', () => {
    const planes = groupSlicePlanes([localizer, axial(0), axial(5), undefined, axial(10)]);
    expect(planes.map((p) => p.index)).toEqual([1, 2, 4]);
    expect(planes[1].offset).toBe(5);
  });

  it('finds the nearest slice with hysteresis', () => {
    const planes = groupSlicePlanes([axial(0), axial(5), axial(10)]);
    expect(nearestPlaneIndex(planes, [0, 0, 6], 0)).toBe(1);
    expect(nearestPlaneIndex(planes, [0, 0, 7.5], 1)).toBe(1);
    expect(nearestPlaneIndex(planes, [0, 0, 7.5004], 2)).toBe(2);
    expect(nearestPlaneIndex([], [0, 0, 0], 0)).toBeUndefined();
  });
});

describe('reference line geometry', () => {
  // An axial image 200 × 100 mm at z = 0: corners TL, TR, BR, BL.
  const axialCorners = [
    [0, 0, 0],
    [200, 0, 0],
    [200, 100, 0],
    [0, 100, 0],
  ];
  it('a sagittal plane through the centre cuts the whole height of the axial image', () => {
    expect(planeCutOfRectangle(axialCorners, [1, 0, 0], 100)).toEqual([
      [100, 0, 0],
      [100, 100, 0],
    ]);
  });

  it('a coronal plane (parallel to the left edge) cuts from left to right', () => {
    const cut = planeCutOfRectangle(axialCorners, [0, 1, 0], 40)!;
    expect(cut).toEqual([
      [0, 40, 0],
      [200, 40, 0],
    ]);
  });

  it('an oblique plane is clipped to the image', () => {
    const n = [Math.SQRT1_2, Math.SQRT1_2, 0];
    const cut = planeCutOfRectangle(axialCorners, n, 150 * Math.SQRT1_2)!;
    // x + y = 150 inside 0..200 × 0..100: from (150, 0) to (50, 100).
    const ends = cut.map((p) => p.map((v) => Math.round(v * 1e6) / 1e6));
    expect(ends).toEqual(expect.arrayContaining([[150, 0, 0], [50, 100, 0]]));
  });

  it('a plane that misses the image or lies parallel to it gives no line', () => {
    expect(planeCutOfRectangle(axialCorners, [1, 0, 0], 300)).toBeUndefined();
    expect(planeCutOfRectangle(axialCorners, [0, 0, 1], 0)).toBeUndefined();
  });
});
