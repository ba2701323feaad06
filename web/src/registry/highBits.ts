// Clears stray bits above Bits Stored in 16-bit unsigned native pixels
// (overlays kept in the high bits, or garbage), so the image shows its real
// values. The registry keeps an untouched copy of the file.

import { nativePixelData } from '../dicom/parse';
import type { QuickHeader } from '../dicom/quickHeader';
import { isUncompressedLittleEndian } from '../dicom/transferSyntax';

function applies(header: QuickHeader): boolean {
  if (header.bitsAllocated !== 16 || header.signed) return false;
  if (!(header.bitsStored > 0 && header.bitsStored < 16)) return false;
  // Stored bits placed elsewhere than the low ones are not ours to clear.
  if (header.highBit !== undefined && header.highBit !== header.bitsStored - 1) return false;
  return isUncompressedLittleEndian(header.transferSyntax);
}

/**
 * Masks the high bits in place and gives an untouched copy of the file made
 * before the change; undefined when nothing was changed.
 */
export function maskHighBits(bytes: Uint8Array, header: QuickHeader): Uint8Array | undefined {
  if (!applies(header)) return undefined;
  try {
    const element = nativePixelData(bytes);
    if (!element || element.length < 2) return undefined;
    if ((bytes.byteOffset + element.dataOffset) % 2 !== 0) return undefined;
    const mask = (1 << header.bitsStored) - 1;
    const start = element.dataOffset;
    const end = start + (element.length & ~1);
    let high = false;
    for (let at = start; at < end && !high; at += 2) high = (bytes[at] | (bytes[at + 1] << 8)) > mask;
    if (!high) return undefined;
    const copy = bytes.slice();
    for (let at = start; at < end; at += 2) {
      const sample = bytes[at] | (bytes[at + 1] << 8);
      if (sample > mask) {
        const masked = sample & mask;
        bytes[at] = masked & 0xff;
        bytes[at + 1] = masked >> 8;
      }
    }
    return copy;
  } catch {
    return undefined;
  }
}
