// Per-slice images of the bleed measurement: Hounsfield values and the blood
// mask (fresh-blood density cleaned by a morphological opening with a square
// of about 2.5 mm).

import { bleedHuRange, openingSizeMm } from './bleedTexts';

/** Radius r (1 to 5 pixels) of the (2r + 1) square of the opening for these pixel sizes. */
export function openingRadius(sx: number, sy: number): number {
  return Math.min(5, Math.max(1, Math.ceil((openingSizeMm / Math.min(sx, sy) - 1) / 2)));
}

/** Hounsfield values of stored pixels (already scaled pixels pass unchanged with slope 1, intercept 0). */
export function hounsfield(pixels: ArrayLike<number>, slope: number, intercept: number): Float32Array {
  const out = new Float32Array(pixels.length);
  for (let i = 0; i < pixels.length; i++) out[i] = pixels[i] * slope + intercept;
  return out;
}

/**
 * One pass of a square filter along rows (step 1) or columns (step = columns):
 * erosion keeps a pixel whose whole window is set (a window that leaves the
 * image clears it); dilation sets a pixel with any set pixel in its window.
 */
function pass(mask: Uint8Array, columns: number, rows: number, r: number, alongRows: boolean, erode: boolean): Uint8Array {
  const out = new Uint8Array(mask.length);
  const lines = alongRows ? rows : columns;
  const length = alongRows ? columns : rows;
  const step = alongRows ? 1 : columns;
  for (let line = 0; line < lines; line++) {
    const start = alongRows ? line * columns : line;
    let count = 0;
    // running count of set pixels in the window [i − r, i + r] clipped to the line
    for (let i = 0; i < Math.min(r, length); i++) count += mask[start + i * step];
    for (let i = 0; i < length; i++) {
      if (i + r < length) count += mask[start + (i + r) * step];
      if (i - r - 1 >= 0) count -= mask[start + (i - r - 1) * step];
      const inside = i - r >= 0 && i + r < length;
      out[start + i * step] = erode ? (inside && count === 2 * r + 1 ? 1 : 0) : count > 0 ? 1 : 0;
    }
  }
  return out;
}

/** Fresh-blood density of the smoothed image, opened with the (2r + 1) square. */
export function bloodMask(smoothed: Float32Array, columns: number, rows: number, r: number): Uint8Array {
  const raw = new Uint8Array(smoothed.length);
  for (let i = 0; i < smoothed.length; i++) raw[i] = smoothed[i] >= bleedHuRange.low && smoothed[i] <= bleedHuRange.high ? 1 : 0;
  const eroded = pass(pass(raw, columns, rows, r, true, true), columns, rows, r, false, true);
  return pass(pass(eroded, columns, rows, r, true, false), columns, rows, r, false, false);
}

/** The first set pixel within Chebyshev distance 1, 2, then 3 of (x, y), scanning each square row by row. */
export function nearestSet(mask: Uint8Array, columns: number, rows: number, x: number, y: number, reach: number): [number, number] | undefined {
  for (let d = 1; d <= reach; d++) {
    for (let yy = Math.max(0, y - d); yy <= Math.min(rows - 1, y + d); yy++) {
      for (let xx = Math.max(0, x - d); xx <= Math.min(columns - 1, x + d); xx++) {
        if (mask[yy * columns + xx]) return [xx, yy];
      }
    }
  }
  return undefined;
}
