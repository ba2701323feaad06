// 1-bit frames that do not end on a byte boundary (5 × 3 pixels: 15 bits
// each) follow each other bit by bit in the file. The metadata reader moves
// every such frame to a byte boundary of its own, counting bits from the
// highest one down where DICOM counts from the lowest one up, and so loses
// the last frame's lowest bits. The value as stored is put back in its
// place; the loader takes each frame from it bit by bit.

import { toNumber } from '../dicom/dicomText';
import type { Naturalized } from './imaging';
import { pixelElementOf } from './pixelElement';

export function keepBitFramesAsStored(natural: Naturalized, file: Uint8Array): void {
  const frames = toNumber(natural.NumberOfFrames, 1);
  const bits = toNumber(natural.Rows, 0) * toNumber(natural.Columns, 0) * toNumber(natural.SamplesPerPixel, 1);
  if (toNumber(natural.BitsAllocated, 0) !== 1 || frames < 2 || bits % 8 === 0) return;
  let element: ReturnType<typeof pixelElementOf>;
  try {
    element = pixelElementOf(file);
  } catch {
    return;
  }
  if (element) natural.PixelData = [[file.subarray(element.dataOffset, element.dataOffset + element.length)]];
}
