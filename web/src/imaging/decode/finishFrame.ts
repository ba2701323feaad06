// Runs in the decode worker on every decoded frame, whatever its codec,
// before the imaging library scales it: the frame must have the size its
// header gives (a codestream of another size, or too few values, is a
// failure, never a picture), grey values take the signedness of the
// header's Pixel Representation (a codestream may say otherwise), 1-bit
// values are unpacked, padding is cut off, and colour becomes 8-bit RGB
// by pixel, whatever depth, colour space or layout it was decoded in.

import { toRgb8 } from './colour';
import type { ColourSpace } from './colour';
import { decodeFailure, reasons } from './decodeFailure';
import { jpegTransformsColour } from './jpegColour';
import type { FrameHeader, Samples } from './pixelFrame';
import { isSubsampledColour, pixelCount, reinterpret, samplesType, unpackBits } from './pixelFrame';

export interface DecodedFrame {
  pixelData?: unknown;
  rows?: number;
  columns?: number;
  [field: string]: unknown;
}

export type WorkerFrame = FrameHeader & { decodeLevel?: number };

/** Syntaxes whose values come out as stored: colour in the header's space and layout. */
const storedLayout = new Set(['1.2.840.10008.1.2', '1.2.840.10008.1.2.1', '1.2.840.10008.1.2.2', '1.2.840.10008.1.2.1.99', '1.2.840.10008.1.2.1.98', '1.2.840.10008.1.2.5']);
const jpegLossy = new Set(['1.2.840.10008.1.2.4.50', '1.2.840.10008.1.2.4.51']);
const jpeg2000 = new Set(['1.2.840.10008.1.2.4.90', '1.2.840.10008.1.2.4.91', '1.2.840.10008.1.2.4.201', '1.2.840.10008.1.2.4.202', '1.2.840.10008.1.2.4.203', '3.2.840.10008.1.2.4.96']);
const jpegXl = new Set(['1.2.840.10008.1.2.4.110', '1.2.840.10008.1.2.4.111', '1.2.840.10008.1.2.4.112']);

function headerSpace(photometric: string): ColourSpace {
  if (photometric.startsWith('YBR_PARTIAL')) return 'YBR_PARTIAL';
  if (photometric.startsWith('YBR_FULL')) return 'YBR_FULL';
  return 'RGB';
}

/** The colour space of a codec's output: JPEG and JPEG 2000 decoders may have turned YCbCr into RGB already. */
export function decodedColourSpace(transferSyntax: string, photometric: string, encoded: Uint8Array): ColourSpace {
  if (jpegLossy.has(transferSyntax) && jpegTransformsColour(encoded, photometric) === true) return 'RGB';
  if (jpeg2000.has(transferSyntax) && ['RGB', 'YBR_ICT', 'YBR_RCT'].includes(photometric)) return 'RGB';
  if (jpegXl.has(transferSyntax)) return 'RGB';
  return headerSpace(photometric);
}

function checkSize(decoded: DecodedFrame, header: WorkerFrame): void {
  if (header.decodeLevel && header.decodeLevel > 0) return;
  const { rows, columns } = decoded;
  if (typeof rows === 'number' && typeof columns === 'number' && (rows !== header.rows || columns !== header.columns)) {
    throw decodeFailure(reasons.size(`${columns} × ${rows}`, `${header.columns} × ${header.rows}`));
  }
}

function valuesOf(decoded: DecodedFrame): Samples {
  const values = decoded.pixelData as Samples | undefined;
  if (!values || typeof values.length !== 'number' || values.length === 0) throw decodeFailure(reasons.damaged, 'no pixel values');
  return values;
}

function finishGrey(values: Samples, header: WorkerFrame): Samples {
  const count = pixelCount(header);
  let grey = values;
  if (header.bitsAllocated === 1 && grey.length < count && grey.length * 8 >= count) {
    grey = unpackBits(new Uint8Array(grey.buffer, grey.byteOffset, grey.byteLength), count);
  }
  if (grey.length < count) throw decodeFailure(reasons.short, `${grey.length} of ${count} values`);
  grey = reinterpret(grey, samplesType(header));
  return grey.length > count ? grey.subarray(0, count) : grey;
}

function finishColour(values: Samples, header: WorkerFrame, transferSyntax: string, encoded: Uint8Array): Uint8Array {
  const { rows, columns, photometricInterpretation: photometric } = header;
  const stored = storedLayout.has(transferSyntax);
  const subsampledCount = rows * Math.ceil(columns / 2) * 4;
  const subsampled = stored && isSubsampledColour(photometric) && values.length === subsampledCount && subsampledCount < pixelCount(header) * 3;
  const needed = subsampled ? subsampledCount : pixelCount(header) * 3;
  if (values.length < needed) throw decodeFailure(reasons.short, `${values.length} of ${needed} values`);
  const bits = values.BYTES_PER_ELEMENT === 1 ? Math.min(8, header.bitsStored || 8) : header.bitsStored || header.bitsAllocated;
  return toRgb8(values, {
    rows,
    columns,
    space: decodedColourSpace(transferSyntax, photometric, encoded),
    byPlane: stored && header.planarConfiguration === 1,
    subsampled,
    bits,
  });
}

/** Checks and completes a decoded frame (see above); throws a failure ready to show. */
export function finishDecodedFrame<D extends DecodedFrame>(decoded: D, header: WorkerFrame, transferSyntax: string, encoded: Uint8Array): D {
  checkSize(decoded, header);
  const values = valuesOf(decoded);
  if (header.samplesPerPixel === 3 && header.photometricInterpretation !== 'PALETTE COLOR') {
    return Object.assign(decoded, {
      pixelData: finishColour(values, header, transferSyntax, encoded),
      photometricInterpretation: 'RGB',
      planarConfiguration: 0,
      bitsAllocated: 8,
      bitsStored: 8,
      pixelRepresentation: 0,
    });
  }
  if (header.samplesPerPixel !== 1) return decoded;
  return Object.assign(decoded, { pixelData: finishGrey(values, header) });
}
