import { describe, expect, it } from 'vitest';
import type { FrameHeader } from './pixelFrame';
import { decodeRle } from './rle';

/** PackBits of one segment: literal runs, and repeat runs where a byte repeats three times or more. */
function packBits(bytes: number[]): number[] {
  const out: number[] = [];
  let i = 0;
  while (i < bytes.length) {
    let run = 1;
    while (i + run < bytes.length && bytes[i + run] === bytes[i] && run < 128) run++;
    if (run >= 3) {
      out.push(257 - run, bytes[i]);
      i += run;
      continue;
    }
    const start = i;
    while (i < bytes.length && i - start < 128 && !(bytes[i + 1] === bytes[i] && bytes[i + 2] === bytes[i])) i++;
    out.push(i - start - 1, ...bytes.slice(start, i));
  }
  return out;
}

/** An RLE frame of the given byte segments (header of 16 little-endian words, then the segments). */
function rleFrame(segments: number[][]): Uint8Array {
  const coded = segments.map(packBits);
  const header = new DataView(new ArrayBuffer(64));
  header.setUint32(0, coded.length, true);
  let at = 64;
  coded.forEach((segment, s) => {
    header.setUint32(4 + 4 * s, at, true);
    at += segment.length;
  });
  return Uint8Array.from([...new Uint8Array(header.buffer), ...coded.flat()]);
}

/** The byte segments of values: for each sample, its bytes from the most significant down. */
function segmentsOf(values: number[][], width: number): number[][] {
  const segments: number[][] = [];
  for (const plane of values) {
    for (let k = width - 1; k >= 0; k--) segments.push(plane.map((v) => Number((BigInt.asUintN(32, BigInt(v)) >> BigInt(8 * k)) & 0xffn)));
  }
  return segments;
}

const frame = (patch: Partial<FrameHeader>): FrameHeader => ({
  rows: 2,
  columns: 3,
  samplesPerPixel: 1,
  bitsAllocated: 8,
  bitsStored: 8,
  pixelRepresentation: 0,
  photometricInterpretation: 'MONOCHROME2',
  ...patch,
});

describe('decodeRle', () => {
  const red = [0, 65535, 30000, 1, 2, 3];
  const green = [65535, 0, 20000, 4, 5, 6];
  const blue = [0, 0, 10000, 7, 8, 9];
  it.each([
    ['8-bit grey', frame({}), [[7, 7, 7, 200, 0, 255]], 1, [7, 7, 7, 200, 0, 255]],
    ['8-bit signed grey', frame({ pixelRepresentation: 1 }), [[0x80, 0xff, 0, 1, 0x7f, 0x90]], 1, [-128, -1, 0, 1, 127, -112]],
    ['16-bit grey', frame({ bitsAllocated: 16 }), [[4095, 0, 256, 257, 65535, 1]], 2, [4095, 0, 256, 257, 65535, 1]],
    ['16-bit signed grey', frame({ bitsAllocated: 16, pixelRepresentation: 1 }), [[-1024, 3071, -1, 0, 40, -32768]], 2, [-1024, 3071, -1, 0, 40, -32768]],
    ['32-bit grey', frame({ bitsAllocated: 32 }), [[4000000000, 1, 65536, 16777216, 0, 123456789]], 4, [4000000000, 1, 65536, 16777216, 0, 123456789]],
    ['32-bit signed grey', frame({ bitsAllocated: 32, pixelRepresentation: 1 }), [[-3200000, 3100000, -1, 0, 2147483647, -2147483648]], 4, [-3200000, 3100000, -1, 0, 2147483647, -2147483648]],
    [
      '16-bit colour, by pixel',
      frame({ bitsAllocated: 16, samplesPerPixel: 3, photometricInterpretation: 'RGB' }),
      [red, green, blue],
      2,
      red.flatMap((r, i) => [r, green[i], blue[i]]),
    ],
    [
      '16-bit colour, by plane',
      frame({ bitsAllocated: 16, samplesPerPixel: 3, photometricInterpretation: 'RGB', planarConfiguration: 1 }),
      [red, green, blue],
      2,
      [...red, ...green, ...blue],
    ],
  ] as const)('decodes %s', (_name, header, planes, width, expected) => {
    const decoded = decodeRle(header, rleFrame(segmentsOf(planes.map((p) => [...p]), width)));
    expect(Array.from(decoded)).toEqual(expected);
  });

  it('decodes 1-bit segments into one value per pixel, lowest bit first', () => {
    // 3 × 5 = 15 pixels: two packed bytes
    const decoded = decodeRle(frame({ rows: 3, columns: 5, bitsAllocated: 1 }), rleFrame([[0b10100101, 0b01000001]]));
    expect(Array.from(decoded)).toEqual([1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1]);
  });

  it('ignores the padding of a segment longer than the frame', () => {
    expect(Array.from(decodeRle(frame({}), rleFrame([[1, 2, 3, 4, 5, 6, 0]])))).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it.each([
    ['a header shorter than 64 bytes', () => new Uint8Array(40), 'RLE: no segment header'],
    ['fewer segments than the samples need', () => rleFrame([[1, 2, 3, 4, 5, 6]]), 'RLE: 1 segments, 2 expected'],
    ['a segment that decodes short', () => rleFrame([[1, 2, 3], [1, 2, 3]]), 'RLE: segment 1 too short'],
    [
      'a segment offset past the end',
      () => {
        const bytes = rleFrame([[1, 2, 3, 4, 5, 6], [1, 2, 3, 4, 5, 6]]);
        new DataView(bytes.buffer).setUint32(8, 5000, true);
        return bytes;
      },
      'RLE: segment 1 out of place',
    ],
  ])('fails with a reason for %s', (_name, make, text) => {
    expect(() => decodeRle(frame({ bitsAllocated: 16 }), make())).toThrow(`ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้ (${text})`);
  });

  it('says a bit depth it cannot decode is not supported', () => {
    expect(() => decodeRle(frame({ bitsAllocated: 12 }), rleFrame([[1]]))).toThrow('ไม่รองรับรูปแบบข้อมูลภาพนี้ (RLE, Bits Allocated 12)');
  });
});
