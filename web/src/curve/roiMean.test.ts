import { describe, expect, it } from 'vitest';
import { meanInEllipse, pendingRescale, worldToIndex } from './roiMean';
import type { ImageGeometry } from './roiMean';

// 8 columns 0.5 mm apart, 4 rows 2 mm apart, first pixel centre at (10, 20, 5).
const geometry: ImageGeometry = { origin: [10, 20, 5], direction: [1, 0, 0, 0, 1, 0, 0, 0, 1], spacing: [0.5, 2, 1] };
const columns = 8;
const rows = 4;
/** Each pixel holds its column + 10 × its row. */
const pixels = Float32Array.from({ length: columns * rows }, (_, i) => (i % columns) + 10 * Math.floor(i / columns));

const world = (column: number, row: number) => [10 + column * 0.5, 20 + row * 2, 5];

describe('the mean inside an ROI', () => {
  it('maps world points to pixel centres with the column spacing along the rows', () => {
    expect(worldToIndex(geometry, world(3, 2))).toEqual([3, 2]);
    expect(worldToIndex(geometry, [10.25, 21, 5])).toEqual([0.5, 0.5]);
    expect(worldToIndex(geometry, [NaN, 0, 0])).toBeUndefined();
  });

  it('averages the pixels whose centres lie in the ellipse on non-square pixels', () => {
    // An ellipse over columns 2..6 and row 1 to 3: its handles at the ends of its axes.
    const handles = [world(4, 3), world(4, 1), world(2, 2), world(6, 2)].map((p) => worldToIndex(geometry, p)!);
    const inside: number[] = [];
    for (let y = 1; y <= 3; y++) for (let x = 2; x <= 6; x++) if (((x - 4) / 2) ** 2 + (y - 2) ** 2 <= 1) inside.push(x + 10 * y);
    expect(meanInEllipse(pixels, columns, rows, handles)).toBeCloseTo(inside.reduce((a, b) => a + b) / inside.length, 9);
    expect(inside).toEqual([14, 22, 23, 24, 25, 26, 34]);
  });

  it('gives a one-pixel region its pixel and a region off the image nothing', () => {
    const at = worldToIndex(geometry, world(5, 1))!;
    expect(meanInEllipse(pixels, columns, rows, [at, at, at, at])).toBe(15);
    const off: [number, number][] = [[20, 20], [21, 20], [20, 21], [21, 21]];
    expect(meanInEllipse(pixels, columns, rows, off)).toBeUndefined();
  });

  it.each([
    [{ slope: 2, intercept: -1024, preScale: undefined }, { slope: 2, intercept: -1024 }],
    [{ slope: 2, intercept: -1024, preScale: { enabled: true, scaled: true } }, { slope: 1, intercept: 0 }],
    [{ slope: NaN, intercept: NaN, preScale: undefined }, { slope: 1, intercept: 0 }],
  ])('rescales stored values of %j by %j', (image, rescale) => expect(pendingRescale(image as never)).toEqual(rescale));
});
