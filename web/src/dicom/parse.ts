// dicom-parser with the page's inflater for the deflated transfer syntax.

import dicomParser from 'dicom-parser';
import type { DataSet, Element } from 'dicom-parser';
import pako from 'pako';

export type { DataSet, Element };

export const pixelDataTag = 'x7fe00010';

function inflate(bytes: Uint8Array, position: number): Uint8Array {
  // pako throws a bare string for a damaged stream and gives nothing for one
  // that ends too early: both become one clear error.
  let inflated: Uint8Array | undefined;
  try {
    inflated = pako.inflateRaw(bytes.subarray(position));
  } catch {
    inflated = undefined;
  }
  if (!(inflated instanceof Uint8Array)) throw new Error('the deflated data set is damaged');
  const whole = new Uint8Array(position + inflated.length);
  whole.set(bytes.subarray(0, position));
  whole.set(inflated, position);
  return whole;
}

/** Parses a Part 10 file; throws on malformed input. */
export function parseDataSet(bytes: Uint8Array, untilPixelData = false): DataSet {
  return dicomParser.parseDicom(bytes, {
    untilTag: untilPixelData ? pixelDataTag : undefined,
    inflater: inflate as unknown as (arr: Uint8Array, position: number) => void,
  });
}

/**
 * The Pixel Data element of a file when it holds native (not encapsulated)
 * pixels of defined length whose value ends within the file.
 */
export function nativePixelData(bytes: Uint8Array): Element | undefined {
  const element = parseDataSet(bytes).elements[pixelDataTag];
  if (!element || element.encapsulatedPixelData || element.hadUndefinedLength) return undefined;
  if (element.length < 0 || element.dataOffset + element.length > bytes.length) return undefined;
  return element;
}

export const deflatedExplicitLittleEndian = '1.2.840.10008.1.2.1.99';

/**
 * A deflated file with its data set inflated (meta information unchanged).
 * The imaging library's streaming parser does not inflate by itself.
 */
export function inflatedFile(bytes: Uint8Array): Uint8Array {
  const meta = dicomParser.readPart10Header(bytes) as DataSet & { position: number };
  return inflate(bytes, meta.position);
}
