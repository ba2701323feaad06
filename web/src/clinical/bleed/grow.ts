// The bleed region in three dimensions: from the clicked pixel, the blood
// mask of each slice is filled over side neighbours, and every pixel added
// carries the fill to the same pixel of the slices before and after. The
// voxel count gives the volume; the largest slice's axes and the slice
// weights give the ABC/2 estimate.

import { bleedHuRange, bleedMaxMl, clickTolerance, nearestBloodSearch, refusals } from './bleedTexts';
import { boxSmooth } from '../../tools/click/growRegion';
import { bloodMask, nearestSet } from './masks';

type P = [number, number];

export interface SliceImage {
  hu: Float32Array;
  smoothed?: Float32Array;
  mask: Uint8Array;
}

/** The long axis and widest perpendicular of a region, in image indices. */
export type AxesOf = (region: Uint8Array, columns: number, rows: number, sx: number, sy: number) => { long: [P, P]; cross: [P, P] };

export interface GrowRequest {
  columns: number;
  rows: number;
  sx: number;
  sy: number;
  /** Slice spacing in mm. */
  gap: number;
  sliceCount: number;
  /** The clicked slice, in sorted order. */
  start: number;
  /** The pixel the region grows from (after the search for blood near the click). */
  seed: P;
  /** The images of a sorted slice; undefined when its size or colour differs. */
  slice(index: number): Promise<SliceImage | undefined>;
  axes: AxesOf;
}

export interface BleedRegion {
  ml: number;
  abc2: number;
  slices: number;
  meanHu: number;
  /** The slice with most region pixels, in sorted order (the first on a tie). */
  largest: number;
  /** Region masks of the sorted slices it reaches. */
  regions: Map<number, Uint8Array>;
  axes: { long: [P, P]; cross: [P, P] };
}

/** A slice's images: Hounsfield values, their mean and the opened blood mask. */
export function sliceImage(hu: Float32Array, columns: number, rows: number, radius: number): SliceImage {
  const smoothed = boxSmooth(hu, columns, rows);
  return { hu, smoothed, mask: bloodMask(smoothed, columns, rows, radius) };
}

/** The pixel to grow from: the click itself, or the nearest blood within 3 pixels. */
export function startingPixel(image: SliceImage, columns: number, rows: number, x: number, y: number): P | { message: string } {
  if (x < 1 || y < 1 || x >= columns - 1 || y >= rows - 1) return { message: refusals.offImage };
  const value = image.smoothed![y * columns + x];
  if (value < bleedHuRange.low - clickTolerance || value > bleedHuRange.high) return { message: refusals.notBlood(Math.round(value)) };
  if (image.mask[y * columns + x]) return [x, y];
  return nearestSet(image.mask, columns, rows, x, y, nearestBloodSearch) ?? { message: refusals.noBloodNear };
}

export const voxelLimit = (sx: number, sy: number, gap: number) => Math.ceil((bleedMaxMl * 1000) / (sx * sy * gap));

export async function growRegion(req: GrowRequest): Promise<BleedRegion | { message: string }> {
  const { columns, rows, sx, sy, gap, sliceCount } = req;
  const limit = voxelLimit(sx, sy, gap);
  const regions = new Map<number, Uint8Array>();
  const counts = new Map<number, number>();
  const candidates = new Map<number, number[]>();
  const queue: number[] = [];
  let voxels = 0;
  let huSum = 0;
  const offer = (slice: number, pixels: number[]) => {
    if (slice < 0 || slice >= sliceCount || pixels.length === 0) return;
    const waiting = candidates.get(slice);
    if (waiting) waiting.push(...pixels);
    else {
      candidates.set(slice, [...pixels]);
      queue.push(slice);
    }
  };
  offer(req.start, [req.seed[1] * columns + req.seed[0]]);

  while (queue.length > 0) {
    const s = queue.shift()!;
    const seeds = candidates.get(s)!;
    candidates.delete(s);
    const image = await req.slice(s);
    if (!image) return { message: refusals.sizeMismatch };
    let region = regions.get(s);
    if (!region) regions.set(s, (region = new Uint8Array(columns * rows)));
    const added: number[] = [];
    const stack: number[] = [];
    const add = (i: number) => {
      region![i] = 1;
      added.push(i);
      stack.push(i);
      huSum += image.hu[i];
      return ++voxels <= limit;
    };
    for (const i of seeds) if (image.mask[i] && !region[i] && !add(i)) return { message: refusals.tooLarge };
    while (stack.length > 0) {
      const i = stack.pop()!;
      const x = i % columns;
      for (const n of [x > 0 ? i - 1 : -1, x < columns - 1 ? i + 1 : -1, i - columns, i + columns]) {
        if (n >= 0 && n < region.length && image.mask[n] && !region[n] && !add(n)) return { message: refusals.tooLarge };
      }
    }
    counts.set(s, (counts.get(s) ?? 0) + added.length);
    offer(s - 1, added);
    offer(s + 1, added);
  }

  let largest = req.start;
  let largestCount = -1;
  for (const [s, n] of [...counts].sort((a, b) => a[0] - b[0])) {
    if (n > largestCount) [largest, largestCount] = [s, n];
  }
  const axes = req.axes(regions.get(largest)!, columns, rows, sx, sy);
  const mm = ([a, b]: [P, P]) => Math.hypot((b[0] - a[0]) * sx, (b[1] - a[1]) * sy);
  let depth = 0;
  for (const n of counts.values()) depth += n >= 0.75 * largestCount ? gap : n >= 0.25 * largestCount ? gap / 2 : 0;
  const slices = [...counts.values()].filter((n) => n > 0).length;
  for (const [s, n] of counts) if (n === 0) regions.delete(s);
  return {
    ml: (voxels * sx * sy * gap) / 1000,
    abc2: (mm(axes.long) * mm(axes.cross) * depth) / 2 / 1000,
    slices,
    meanHu: voxels > 0 ? huSum / voxels : 0,
    largest,
    regions,
    axes,
  };
}
