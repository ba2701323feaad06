// Clears stray bits above Bits Stored in 16-bit unsigned native pixels
// (overlays kept in the high bits, or garbage), so the image shows its real
// values. The registry keeps an untouched copy of the file.

import { anyBitsWide, keepBitsWide } from './byteKernel';
import { pixelElementOf } from './pixelElement';
import type { QuickHeader } from '../dicom/quickHeader';
import { isUncompressedLittleEndian } from '../dicom/transferSyntax';

function applies(header: QuickHeader): boolean {
  if (header.bitsAllocated !== 16 || header.signed) return false;
  if (!(header.bitsStored > 0 && header.bitsStored < 16)) return false;
  // Stored bits placed elsewhere than the low ones are not ours to clear.
  if (header.highBit !== undefined && header.highBit !== header.bitsStored - 1) return false;
  return isUncompressedLittleEndian(header.transferSyntax);
}

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/**
 * Whether a 16-bit little-endian sample in bytes [start, end) (an even
 * number of them) exceeds the mask: in the byte kernel, eight samples at a
 * time, where the engine has one.
 */
export function anyAbove(bytes: Uint8Array, start: number, end: number, mask: number): boolean {
  const high = ~mask & 0xffff;
  return anyBitsWide(bytes.subarray(start, end), high | (high << 16)) ?? anyAboveByWords(bytes, start, end, mask);
}

/**
 * anyAbove in the script (2-byte aligned samples): two samples at a time
 * where the buffer allows.
 */
export function anyAboveByWords(bytes: Uint8Array, start: number, end: number, mask: number): boolean {
  if (!littleEndian) {
    for (let at = start; at < end; at += 2) if ((bytes[at] | (bytes[at + 1] << 8)) > mask) return true;
    return false;
  }
  const samples = new Uint16Array(bytes.buffer, bytes.byteOffset + start, (end - start) >> 1);
  const high = ~mask & 0xffff;
  let i = 0;
  if ((samples.byteOffset & 3) !== 0 && samples.length > 0) {
    if (samples[0] & high) return true;
    i = 1;
  }
  const pairs = (samples.length - i) >> 1;
  if (pairs > 0) {
    const words = new Uint32Array(samples.buffer, samples.byteOffset + i * 2, pairs);
    const bothHigh = (high | (high << 16)) >>> 0;
    for (let k = 0; k < pairs; k++) if (words[k] & bothHigh) return true;
    i += pairs * 2;
  }
  for (; i < samples.length; i++) if (samples[i] & high) return true;
  return false;
}

/** Clears the bits above the mask of each sample in bytes [start, end) (an even number of them). */
export function clearAbove(bytes: Uint8Array, start: number, end: number, mask: number): void {
  if (keepBitsWide(bytes.subarray(start, end), mask | (mask << 16))) return;
  clearAboveBySamples(bytes, start, end, mask);
}

/** clearAbove in the script, a sample at a time. */
export function clearAboveBySamples(bytes: Uint8Array, start: number, end: number, mask: number): void {
  for (let at = start; at < end; at += 2) {
    const sample = bytes[at] | (bytes[at + 1] << 8);
    if (sample > mask) {
      const masked = sample & mask;
      bytes[at] = masked & 0xff;
      bytes[at + 1] = masked >> 8;
    }
  }
}

/**
 * Masks the high bits in place and gives an untouched copy of the file made
 * before the change; undefined when nothing was changed.
 */
export function maskHighBits(bytes: Uint8Array, header: QuickHeader): Uint8Array | undefined {
  if (!applies(header)) return undefined;
  try {
    const element = pixelElementOf(bytes);
    if (!element || element.length < 2) return undefined;
    if ((bytes.byteOffset + element.dataOffset) % 2 !== 0) return undefined;
    const mask = (1 << header.bitsStored) - 1;
    const start = element.dataOffset;
    const end = start + (element.length & ~1);
    if (!anyAbove(bytes, start, end, mask)) return undefined;
    const copy = bytes.slice();
    clearAbove(bytes, start, end, mask);
    return copy;
  } catch {
    return undefined;
  }
}
