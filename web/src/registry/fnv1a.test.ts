import { describe, expect, it } from 'vitest';
import { fnv1a, fnvOffsetBasis, sameBytes, sameBytesByWords } from './fnv1a';

// The definitions, one byte at a time.
function fnv1aByteWise(bytes: Uint8Array, hash = fnvOffsetBasis): number {
  let h = hash >>> 0;
  for (const b of bytes) h = Math.imul(h ^ b, 16777619) >>> 0;
  return h;
}

function sameByteWise(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

/** Bytes that no word-sized shortcut gets right by accident: every byte differs from its neighbours. */
function noise(length: number, seed: number): Uint8Array {
  const out = new Uint8Array(length);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

// Short tails of every length, and buffers over several of the byte kernel's 64 KiB pieces.
const lengths = [0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 1023, 4097, 65536 + 19, 512 * 1024, 512 * 1024 + 3];

describe('word-sized FNV-1a and comparison give the byte-wise results', () => {
  it.each(lengths)('%i bytes, at every alignment of the view', (length) => {
    const backing = noise(length + 8, length + 1);
    for (let offset = 0; offset < 4; offset++) {
      const view = backing.subarray(offset, offset + length);
      expect(fnv1a(view)).toBe(fnv1aByteWise(view));
      expect(fnv1a(view, 12345)).toBe(fnv1aByteWise(view, 12345));
    }
  });

  it('folds over several buffers as over one', () => {
    const whole = noise(1000, 9);
    const parts = [whole.subarray(0, 3), whole.subarray(3, 514), whole.subarray(514)];
    expect(parts.reduce((h, p) => fnv1a(p, h), fnvOffsetBasis)).toBe(fnv1aByteWise(whole));
  });

  // The comparison in the byte kernel, and the script's loop where there is none.
  describe.each([
    ['the kernel', sameBytes],
    ['the script', sameBytesByWords],
  ])('in %s', (_, compare) => {
    it.each(lengths)('%i bytes compared at every pair of alignments, equal and with one byte changed', (length) => {
      const source = noise(length, 77);
      const a = new Uint8Array(length + 8);
      const b = new Uint8Array(length + 8);
      for (const [oa, ob] of [[0, 0], [1, 1], [0, 3], [2, 1], [3, 0], [0, 2], [3, 1]]) {
        a.set(source, oa);
        b.set(source, ob);
        const va = a.subarray(oa, oa + length);
        const vb = b.subarray(ob, ob + length);
        expect(compare(va, vb)).toBe(true);
        // first, middle, either side of a piece's end, the last full step and the last byte
        for (const at of new Set([0, length >> 1, 65535, 65536, length - 16, length - 1].filter((i) => i >= 0 && i < length))) {
          vb[at] ^= 0x40;
          expect(compare(va, vb)).toBe(sameByteWise(va, vb));
          expect(compare(va, vb)).toBe(false);
          vb[at] ^= 0x40;
        }
      }
    });
  });

  it('different lengths are never the same', () => {
    const bytes = noise(16, 3);
    expect(sameBytes(bytes.subarray(0, 15), bytes)).toBe(false);
  });
});
