import { describe, expect, it } from 'vitest';
import { quickHeader } from '../dicom/quickHeader';
import { syntheticDicom } from '../testing/syntheticDicom';
import { maskHighBits } from './highBits';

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
