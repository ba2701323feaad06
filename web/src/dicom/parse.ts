// dicom-parser with the page's inflater for the deflated transfer syntax.

import dicomParser from 'dicom-parser';
import type { DataSet, Element } from 'dicom-parser';
import pako from 'pako';

export type { DataSet, Element };

export const pixelDataTag = 'x7fe00010';

/** The most a deflated data set may inflate to: as much as one archive member may hold. */
export const maxInflatedBytes = 512 * 1024 * 1024;

function inflate(bytes: Uint8Array, position: number, limit = maxInflatedBytes): Uint8Array {
  // pako throws a bare string for a damaged stream and gives nothing for one
  // that ends too early: both become one clear error. A stream is read in
  // pieces and given up past the limit, so a small file cannot inflate
  // without bound.
  const pieces: Uint8Array[] = [];
  let length = 0;
  let ended = false;
  const inflater = new pako.Inflate({ raw: true, chunkSize: 1 << 20 });
  inflater.onData = (piece: Uint8Array) => {
    length += piece.length;
    if (length > limit) throw new Error('the deflated data set is too large');
    pieces.push(piece);
  };
  inflater.onEnd = (status: number) => {
    ended = status === 0;
  };
  try {
    inflater.push(bytes.subarray(position), true);
  } catch (error) {
    if (length > limit) throw error;
    ended = false;
  }
  if (!ended) throw new Error('the deflated data set is damaged');
  const whole = new Uint8Array(position + length);
  whole.set(bytes.subarray(0, position));
  let at = position;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.length;
  }
  return whole;
}

/** Parses a Part 10 file; throws on malformed input. */
export function parseDataSet(bytes: Uint8Array, untilPixelData = false): DataSet {
  return dicomParser.parseDicom(bytes, {
    untilTag: untilPixelData ? pixelDataTag : undefined,
    inflater: ((arr: Uint8Array, position: number) => inflate(arr, position)) as unknown as (arr: Uint8Array, position: number) => void,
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
export function inflatedFile(bytes: Uint8Array, limit = maxInflatedBytes): Uint8Array {
  const meta = dicomParser.readPart10Header(bytes) as DataSet & { position: number };
  return inflate(bytes, meta.position, limit);
}
