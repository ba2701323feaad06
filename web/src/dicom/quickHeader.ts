// The quick header: what admission needs to know of a file, read with
// dicom-parser up to Pixel Data.

import { pixelFactsOf, type PixelFacts } from '../guards/pixelFacts';
import { parseDataSet } from './parse';
import type { DataSet } from './parse';

export interface OverlayPlane {
  rows: number;
  columns: number;
  /** Zero-based row of the overlay's first pixel in the image. */
  top: number;
  /** Zero-based column of the overlay's first pixel in the image. */
  left: number;
  frames: number;
  /** One bit per overlay pixel, row by row, frame after frame, lowest bit first. */
  bits: Uint8Array;
}

export interface QuickHeader {
  sopUID: string;
  rows: number;
  charset: string;
  transferSyntax: string;
  bitsAllocated: number;
  bitsStored: number;
  /** High Bit (0028,0102); undefined when the file has none. */
  highBit: number | undefined;
  signed: boolean;
  overlays: OverlayPlane[];
  /** What admission checks of the pixels before anything decodes them. */
  pixels: PixelFacts;
}

function tagOf(group: number, element: number): string {
  return `x${group.toString(16).padStart(4, '0')}${element.toString(16).padStart(4, '0')}`;
}

/** The overlay planes of the repeating groups 6000 to 601E. */
export function readOverlays(dataSet: DataSet): OverlayPlane[] {
  const planes: OverlayPlane[] = [];
  for (let group = 0x6000; group <= 0x601e; group += 2) {
    const data = dataSet.elements[tagOf(group, 0x3000)];
    const rows = dataSet.uint16(tagOf(group, 0x0010)) ?? 0;
    const columns = dataSet.uint16(tagOf(group, 0x0011)) ?? 0;
    if (!data || data.length <= 0 || rows === 0 || columns === 0) continue;
    const framesText = dataSet.string(tagOf(group, 0x0015));
    const parsedFrames = framesText === undefined ? Number.NaN : Number.parseInt(framesText, 10);
    const frames = Number.isFinite(parsedFrames) && parsedFrames > 0 ? parsedFrames : 1;
    if (data.length * 8 < rows * columns * frames) continue;
    let originRow = 1;
    let originColumn = 1;
    const origin = dataSet.elements[tagOf(group, 0x0050)];
    if (origin && origin.length === 4) {
      originRow = dataSet.int16(tagOf(group, 0x0050), 0) ?? 1;
      originColumn = dataSet.int16(tagOf(group, 0x0050), 1) ?? 1;
    }
    planes.push({
      rows,
      columns,
      top: originRow - 1,
      left: originColumn - 1,
      frames,
      bits: dataSet.byteArray.slice(data.dataOffset, data.dataOffset + data.length),
    });
  }
  return planes;
}

/** Reads the quick header, or undefined when the file cannot be parsed. */
export function quickHeader(bytes: Uint8Array): QuickHeader | undefined {
  try {
    const dataSet = parseDataSet(bytes, true);
    return {
      sopUID: dataSet.string('x00080018') ?? '',
      rows: dataSet.uint16('x00280010') ?? 0,
      charset: dataSet.string('x00080005') ?? '',
      transferSyntax: dataSet.string('x00020010') ?? '',
      bitsAllocated: dataSet.uint16('x00280100') ?? 0,
      bitsStored: dataSet.uint16('x00280101') ?? 0,
      highBit: dataSet.uint16('x00280102'),
      signed: dataSet.uint16('x00280103') === 1,
      overlays: readOverlays(dataSet),
      pixels: pixelFactsOf(dataSet),
    };
  } catch {
    return undefined;
  }
}
