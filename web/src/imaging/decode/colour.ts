// Decoded colour values to what the screen shows: 8-bit RGB, one pixel
// after the other. Values of more than 8 bits are scaled by their stored
// range (as the reference toolkits render them); YCbCr is converted with
// the DICOM formulas, full range or partial; two pixels sharing one Cb/Cr
// pair (uncompressed YBR_FULL_422) are spread out; data stored by plane is
// interleaved.

import type { Samples } from './pixelFrame';

/** The colour space of decoded values: what the codec gave back, not always what the header names. */
export type ColourSpace = 'RGB' | 'YBR_FULL' | 'YBR_PARTIAL';

export interface ColourLayout {
  rows: number;
  columns: number;
  space: ColourSpace;
  /** Values stored by plane (all red, then green, then blue). */
  byPlane: boolean;
  /** Two pixels share one Cb/Cr pair: Y1 Y2 Cb Cr. */
  subsampled: boolean;
  /** Bits of each value (its range is 0 to 2^bits − 1). */
  bits: number;
}

type Convert = (y: number, cb: number, cr: number, half: number, out: Uint8Array, at: number, scale: number) => void;

const clampByte = (v: number) => (v <= 0 ? 0 : v >= 255 ? 255 : Math.round(v));

const rgb: Convert = (r, g, b, _half, out, at, scale) => {
  out[at] = clampByte(r * scale);
  out[at + 1] = clampByte(g * scale);
  out[at + 2] = clampByte(b * scale);
};

const ybrFull: Convert = (y, cb, cr, half, out, at, scale) => {
  const max = 255 / scale;
  const limit = (v: number) => clampByte(Math.min(max, Math.max(0, v)) * scale);
  out[at] = limit(y + 1.402 * (cr - half));
  out[at + 1] = limit(y - 0.344136 * (cb - half) - 0.714136 * (cr - half));
  out[at + 2] = limit(y + 1.772 * (cb - half));
};

const ybrPartial: Convert = (y, cb, cr, half, out, at, scale) => {
  const unit = half / 128;
  const luma = 1.1644 * (y - 16 * unit);
  const max = 255 / scale;
  const limit = (v: number) => clampByte(Math.min(max, Math.max(0, v)) * scale);
  out[at] = limit(luma + 1.596 * (cr - half));
  out[at + 1] = limit(luma - 0.3918 * (cb - half) - 0.813 * (cr - half));
  out[at + 2] = limit(luma + 2.0172 * (cb - half));
};

const converters: Record<ColourSpace, Convert> = { RGB: rgb, YBR_FULL: ybrFull, YBR_PARTIAL: ybrPartial };

/** The 8-bit RGB picture of decoded colour values. */
export function toRgb8(values: Samples, layout: ColourLayout): Uint8Array {
  const { rows, columns } = layout;
  const pixels = rows * columns;
  const out = new Uint8Array(pixels * 3);
  const convert = converters[layout.space];
  const scale = 255 / (2 ** layout.bits - 1);
  const half = 2 ** (layout.bits - 1);
  if (layout.subsampled) {
    const groupsPerRow = Math.ceil(columns / 2);
    for (let row = 0; row < rows; row++) {
      for (let group = 0; group < groupsPerRow; group++) {
        const at = (row * groupsPerRow + group) * 4;
        const cb = values[at + 2];
        const cr = values[at + 3];
        const column = group * 2;
        convert(values[at], cb, cr, half, out, (row * columns + column) * 3, scale);
        if (column + 1 < columns) convert(values[at + 1], cb, cr, half, out, (row * columns + column + 1) * 3, scale);
      }
    }
    return out;
  }
  for (let i = 0; i < pixels; i++) {
    if (layout.byPlane) convert(values[i], values[pixels + i], values[2 * pixels + i], half, out, i * 3, scale);
    else convert(values[i * 3], values[i * 3 + 1], values[i * 3 + 2], half, out, i * 3, scale);
  }
  return out;
}
