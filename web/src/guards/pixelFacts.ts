// What admission checks of an image's pixels before anything parses or
// decodes them: a frame no larger than the page can show, and, for pixels
// stored as they are, a Pixel Data value that holds every declared frame.
// The decoders and the imaging library size their buffers from Rows,
// Columns and the other attributes, so a header that promises more than
// the file holds (or more than any screen shows) is refused.

import type { DataSet } from '../dicom/parse';
import { pixelDataTag } from '../dicom/parse';

/** Pixels of one frame the page takes: 8192 × 8192, the largest texture every renderer it runs on can hold. */
export const maxFramePixels = 8192 * 8192;

export interface PixelFacts {
  rows: number;
  columns: number;
  samplesPerPixel: number;
  bitsAllocated: number;
  photometric: string;
  frames: number;
  /** Length of the Pixel Data value; undefined without one, or when it is encapsulated. */
  nativeLength: number | undefined;
}

/** The facts of a parsed header (Pixel Data's own header included, its value not needed). */
export function pixelFactsOf(dataSet: DataSet): PixelFacts {
  const pixels = dataSet.elements[pixelDataTag];
  const frames = Number.parseInt(dataSet.string('x00280008') ?? '', 10);
  return {
    rows: dataSet.uint16('x00280010') ?? 0,
    columns: dataSet.uint16('x00280011') ?? 0,
    samplesPerPixel: dataSet.uint16('x00280002') ?? 1,
    bitsAllocated: dataSet.uint16('x00280100') ?? 0,
    photometric: (dataSet.string('x00280004') ?? '').trim().toUpperCase(),
    frames: Number.isFinite(frames) && frames > 0 ? frames : 1,
    nativeLength: pixels && !pixels.hadUndefinedLength && !pixels.encapsulatedPixelData ? pixels.length : undefined,
  };
}

/** Bytes the declared frames take when stored as they are (4:2:2 colour keeps two samples a pixel). */
export function nativeBytesNeeded(f: PixelFacts): number {
  const samples = f.photometric === 'YBR_FULL_422' || f.photometric === 'YBR_PARTIAL_422' ? 2 : f.samplesPerPixel;
  return Math.ceil((f.rows * f.columns * samples * f.frames * f.bitsAllocated) / 8);
}

export type PixelRefusal = 'frame too large' | 'pixels missing';

/** Why the image's pixels are refused, or undefined when they may be loaded. */
export function pixelRefusal(f: PixelFacts): PixelRefusal | undefined {
  if (f.rows * f.columns > maxFramePixels) return 'frame too large';
  if (f.nativeLength !== undefined && f.nativeLength < nativeBytesNeeded(f)) return 'pixels missing';
  return undefined;
}
