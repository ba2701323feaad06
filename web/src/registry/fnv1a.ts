// 32-bit FNV-1a, folded over several buffers in order.

export const fnvOffsetBasis = 2166136261;

export function fnv1a(bytes: Uint8Array, hash = fnvOffsetBasis): number {
  let h = hash >>> 0;
  for (let i = 0; i < bytes.length; i++) {
    h ^= bytes[i];
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h;
}
