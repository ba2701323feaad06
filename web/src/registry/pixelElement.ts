// The Pixel Data element of a file being registered, parsed once (or taken
// from the quick header's parse): the high-bit fix and the keeping of the
// bytes both need it.

import { nativePixelData, nativePixelElement } from '../dicom/parse';
import type { Element } from '../dicom/parse';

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

/** Takes the Pixel Data element that a parse up to Pixel Data already read from these bytes. */
export function notePixelElement(bytes: Uint8Array, element: Element | undefined): void {
  if (!parsed.has(bytes)) parsed.set(bytes, { element: nativePixelElement(element, bytes) });
}
