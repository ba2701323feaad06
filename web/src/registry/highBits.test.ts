import { describe, expect, it } from 'vitest';
import { quickHeader } from '../dicom/quickHeader';
import { syntheticDicom } from '../testing/syntheticDicom';
import { anyAbove, anyAboveByWords, clearAbove, clearAboveBySamples, maskHighBits } from './highBits';

/** A 12-bit image of rows × 3 samples, all within 12 bits but one, in a buffer that starts `shift` bytes in. */
function file(rows: number, strayAt: number | null, shift: number): Uint8Array {
  const pixels = Uint16Array.from({ length: rows * 3 }, (_, i) => (i * 7) & 0xfff);
  if (strayAt !== null) pixels[strayAt] |= 0x8000;
  const bytes = syntheticDicom({ rows, columns: 3, pixels, bitsStored: 12 });
  const backing = new Uint8Array(bytes.length + shift);
  backing.set(bytes, shift);
  return backing.subarray(shift);
}

describe('the high-bit scan, two samples at a time where it can', () => {
  // An odd and an even number of samples, the stray sample first, in the
  // middle and last, with the pixels 2-byte and 4-byte aligned in memory.
  it.each([
    [3, null],
    [3, 0],
    [3, 4],
    [3, 8],
    [4, null],
    [4, 0],
    [4, 5],
    [4, 11],
  ])('%i rows, stray sample at %s', (rows, strayAt) => {
    for (const shift of [0, 2]) {
      const bytes = file(rows, strayAt, shift);
      const before = bytes.slice();
      const untouched = maskHighBits(bytes, quickHeader(bytes)!);
      if (strayAt === null) {
        expect(untouched).toBeUndefined();
        expect(bytes).toEqual(before);
      } else {
        expect(untouched).toEqual(before);
        expect(bytes).not.toEqual(before);
      }
    }
  });
});

describe('the high-bit scan in the byte kernel and in the script', () => {
  /** Whether a sample of bytes [start, end) exceeds the mask, one sample at a time. */
  function aboveSampleWise(bytes: Uint8Array, start: number, end: number, mask: number): boolean {
    for (let at = start; at < end; at += 2) if ((bytes[at] | (bytes[at + 1] << 8)) > mask) return true;
    return false;
  }

  // Over two of the kernel's 64 KiB pieces with a tail of 1-7 samples: the
  // stray sample first, last of the first piece, first of the next, in the
  // tail, or a single high bit (bit 12, just above the stored ones).
  it.each([
    [33003, null, 0x8000],
    [33003, 0, 0x8000],
    [33003, 32767, 0x1000],
    [33003, 32768, 0x8000],
    [33003, 33000, 0x1000],
    [33003, 33002, 0x8000],
    [32769, 32768, 0x1000],
    [9, 8, 0x1000],
  ])('%i samples, stray sample at %s with bits %s: found, and cleared alone', (count, strayAt, bits) => {
    const pixels = Uint16Array.from({ length: count }, (_, i) => (i * 7) & 0xfff);
    if (strayAt !== null) pixels[strayAt] |= bits;
    for (const shift of [0, 2, 6]) {
      // set bytes around the samples, which nothing may read as samples nor change
      const backing = new Uint8Array(pixels.byteLength + shift + 4).fill(0xff);
      backing.set(new Uint8Array(pixels.buffer), shift);
      const start = shift;
      const end = shift + pixels.byteLength;
      const expected = aboveSampleWise(backing, start, end, 0xfff);
      expect(expected).toBe(strayAt !== null);
      expect(anyAbove(backing, start, end, 0xfff)).toBe(expected);
      expect(anyAboveByWords(backing, start, end, 0xfff)).toBe(expected);
      const cleared = backing.slice();
      cleared.set(new Uint8Array(pixels.map((v) => v & 0xfff).buffer), shift);
      for (const clear of [clearAbove, clearAboveBySamples]) {
        const bytes = backing.slice();
        clear(bytes, start, end, 0xfff);
        expect(bytes).toEqual(cleared);
      }
    }
  });
});
