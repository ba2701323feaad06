// 32-bit FNV-1a, folded over several buffers in order, and a byte-exact
// comparison of two buffers. Both read four bytes at a time where the
// buffers allow it: a registered image's pixels (half a megabyte and more)
// are summed and compared on the page's one thread while files are read.
// The comparison runs sixteen bytes at a time in the byte kernel where the
// engine has one.

import { sameBytesWide } from './byteKernel';

export const fnvOffsetBasis = 2166136261;
const fnvPrime = 16777619;

const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/** Bytes before the first 4-byte boundary of the view. */
function leadingBytes(bytes: Uint8Array): number {
  return Math.min(bytes.length, (4 - (bytes.byteOffset & 3)) & 3);
}

export function fnv1a(bytes: Uint8Array, hash = fnvOffsetBasis): number {
  let h = hash | 0;
  let i = 0;
  const n = bytes.length;
  if (littleEndian) {
    for (const lead = leadingBytes(bytes); i < lead; i++) h = Math.imul(h ^ bytes[i], fnvPrime);
    const words = (n - i) >> 2;
    if (words > 0) {
      const view = new Int32Array(bytes.buffer, bytes.byteOffset + i, words);
      for (let k = 0; k < words; k++) {
        const w = view[k];
        h = Math.imul(h ^ (w & 0xff), fnvPrime);
        h = Math.imul(h ^ ((w >>> 8) & 0xff), fnvPrime);
        h = Math.imul(h ^ ((w >>> 16) & 0xff), fnvPrime);
        h = Math.imul(h ^ (w >>> 24), fnvPrime);
      }
      i += words * 4;
    }
  }
  for (; i < n; i++) h = Math.imul(h ^ bytes[i], fnvPrime);
  return h >>> 0;
}

/** True when both views hold the same bytes. */
export function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (b.length !== a.length) return false;
  return sameBytesWide(a, b) ?? sameBytesByWords(a, b);
}

/** sameBytes in the script, four bytes at a time. */
export function sameBytesByWords(a: Uint8Array, b: Uint8Array): boolean {
  const n = a.length;
  if (b.length !== n) return false;
  let i = 0;
  for (const lead = leadingBytes(a); i < lead; i++) if (a[i] !== b[i]) return false;
  const words = (n - i) >> 2;
  if (words > 0) {
    const wa = new Int32Array(a.buffer, a.byteOffset + i, words);
    if (((b.byteOffset + i) & 3) === 0) {
      const wb = new Int32Array(b.buffer, b.byteOffset + i, words);
      for (let k = 0; k < words; k++) if (wa[k] !== wb[k]) return false;
    } else if (((b.byteOffset + i) & 1) === 0) {
      // two bytes apart in their alignment (a pixel value after an even-length header): halves at a time
      const ha = new Uint16Array(a.buffer, a.byteOffset + i, words * 2);
      const hb = new Uint16Array(b.buffer, b.byteOffset + i, words * 2);
      for (let k = 0; k < words * 2; k++) if (ha[k] !== hb[k]) return false;
    } else {
      const db = new DataView(b.buffer, b.byteOffset + i, words * 4);
      for (let k = 0; k < words; k++) if (wa[k] !== db.getInt32(k * 4, littleEndian)) return false;
    }
    i += words * 4;
  }
  for (; i < n; i++) if (a[i] !== b[i]) return false;
  return true;
}
