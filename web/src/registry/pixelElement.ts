// The Pixel Data element of a file being registered, parsed once: the
// high-bit fix and the keeping of the bytes both need it.

import { nativePixelData } from '../dicom/parse';

type PixelElement = ReturnType<typeof nativePixelData>;

const parsed = new WeakMap<Uint8Array, { element: PixelElement } | { error: unknown }>();

/** The file's native Pixel Data element (see nativePixelData); throws as the parse does. */
export function pixelElementOf(bytes: Uint8Array): PixelElement {
  let entry = parsed.get(bytes);
  if (!entry) {
    try {
      entry = { element: nativePixelData(bytes) };
    } catch (error) {
      entry = { error };
    }
    parsed.set(bytes, entry);
  }
  if ('error' in entry) throw entry.error;
  return entry.element;
}
