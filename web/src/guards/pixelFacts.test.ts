import { describe, expect, it } from 'vitest';
import { parseDataSet } from '../dicom/parse';
import { admitDicomFile } from '../registry/admit';
import { fixture } from '../testing/fixtures';
import { seenUids } from '../testing/seenUids';
import { maxFramePixels, pixelRefusal, type PixelFacts } from './pixelFacts';

const grey16: PixelFacts = { rows: 32, columns: 32, samplesPerPixel: 1, bitsAllocated: 16, photometric: 'MONOCHROME2', frames: 1, nativeLength: 2048 };

describe('pixelRefusal', () => {
  it.each<[string, Partial<PixelFacts>, string | undefined]>([
    ['a frame of 8192 × 8192', { rows: 8192, columns: 8192, nativeLength: undefined }, undefined],
    ['a frame one row larger', { rows: 8193, columns: 8192, nativeLength: undefined }, 'frame too large'],
    ['30000 × 30000 RGB with 8 bytes of pixels', { rows: 30000, columns: 30000, samplesPerPixel: 3, bitsAllocated: 8, nativeLength: 8 }, 'frame too large'],
    ['pixels exactly as declared', {}, undefined],
    ['pixels with a byte to spare', { nativeLength: 2049 }, undefined],
    ['pixels a byte short', { nativeLength: 2047 }, 'pixels missing'],
    ['three frames holding two', { frames: 3, nativeLength: 4096 }, 'pixels missing'],
    ['an odd 8-bit frame and its padding byte', { rows: 3, columns: 3, bitsAllocated: 8, nativeLength: 10 }, undefined],
    ['1-bit frames packed end to end', { rows: 3, columns: 3, bitsAllocated: 1, frames: 8, nativeLength: 9 }, undefined],
    ['1-bit frames a byte short', { rows: 3, columns: 3, bitsAllocated: 1, frames: 8, nativeLength: 8 }, 'pixels missing'],
    ['4:2:2 colour, two samples a pixel', { samplesPerPixel: 3, bitsAllocated: 8, photometric: 'YBR_FULL_422', nativeLength: 2048 }, undefined],
    ['RGB in the length of 4:2:2', { samplesPerPixel: 3, bitsAllocated: 8, photometric: 'RGB', nativeLength: 2048 }, 'pixels missing'],
    ['encapsulated pixels (checked when decoded)', { nativeLength: undefined }, undefined],
  ])('%s', (_name, change, refusal) => {
    expect(pixelRefusal({ ...grey16, ...change })).toBe(refusal);
  });

  it('bounds a frame by what the renderer holds', () => {
    expect(maxFramePixels).toBe(8192 * 8192);
  });
});

/** A fixture with some of its US values (Rows, Columns) changed. */
function withUs(path: string, values: Record<string, number>): Uint8Array {
  const bytes = fixture(path);
  const elements = parseDataSet(bytes, true).elements;
  for (const [tag, value] of Object.entries(values)) new DataView(bytes.buffer, bytes.byteOffset).setUint16(elements[tag].dataOffset, value, true);
  return bytes;
}

describe('admission of pixels a header promises', () => {
  it.each<[string, string, Record<string, number>, string]>([
    ['one row more than the pixels hold', 'syntax/explicit-le.dcm', { x00280010: 33 }, 'unreadable'],
    ['65535 × 65535', 'syntax/explicit-le.dcm', { x00280010: 65535, x00280011: 65535 }, 'unreadable'],
    ['one row more in big endian', 'syntax/explicit-be.dcm', { x00280010: 33 * 256 }, 'unreadable'],
    ['the file as written', 'syntax/explicit-le.dcm', {}, 'image'],
  ])('%s: %s', async (_name, path, values, expected) => {
    const admitted = await admitDicomFile({ name: path, data: withUs(path, values) }, seenUids().isNew);
    expect(typeof admitted === 'object' ? 'image' : admitted).toBe(expected);
  });
});
