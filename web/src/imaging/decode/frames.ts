// The bytes of one frame, taken from an image's naturalised metadata, as
// the decode worker gets them. Uncompressed frames are cut to their exact
// size (no padding byte, which would make an odd-sized colour image one
// value too long), 1-bit frames that do not start on a byte boundary are
// moved to one, and big-endian values are turned little endian, so the
// worker sees every uncompressed frame as explicit VR little endian.
// Compressed frames are told apart by the offset table as read, by one
// fragment per frame, or by the codestream's start marker. A colour JPEG
// stream gets its colour decision written into it (see jpegColour).

import { toNumber } from '../../dicom/dicomText';
import { decodeFailure, reasons } from './decodeFailure';
import { withColourDecision } from './jpegColour';
import type { FrameHeader } from './pixelFrame';
import { storedFrameBytes, storedValueCount } from './pixelFrame';

export const explicitLittleEndian = '1.2.840.10008.1.2.1';
const bigEndian = '1.2.840.10008.1.2.2';
/** Syntaxes whose Pixel Data holds the values as stored (deflated files are parsed inflated). */
const uncompressed = new Set(['1.2.840.10008.1.2', explicitLittleEndian, bigEndian, '1.2.840.10008.1.2.1.99']);
const jpegColourSyntaxes = new Set(['1.2.840.10008.1.2.4.50', '1.2.840.10008.1.2.4.51']);
const jpegLossless = new Set(['1.2.840.10008.1.2.4.57', '1.2.840.10008.1.2.4.70']);

export interface EncodedFrame {
  bytes: Uint8Array;
  transferSyntax: string;
}

type Piece = ArrayBuffer | ArrayBufferView;

const asBytes = (piece: Piece): Uint8Array =>
  piece instanceof ArrayBuffer ? new Uint8Array(piece) : new Uint8Array(piece.buffer, piece.byteOffset, piece.byteLength);

/** The Pixel Data value as a list of frames, each a list of pieces (fragments, or chunks of one buffer). */
function framesOf(value: unknown): Uint8Array[][] {
  if (!Array.isArray(value)) return value instanceof ArrayBuffer || ArrayBuffer.isView(value) ? [[asBytes(value)]] : [];
  return value.map((frame) => (Array.isArray(frame) ? frame : [frame]).filter((p): p is Piece => p instanceof ArrayBuffer || ArrayBuffer.isView(p)).map(asBytes));
}

function join(pieces: Uint8Array[]): Uint8Array {
  if (pieces.length === 1) return pieces[0];
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

export function headerOf(natural: Record<string, unknown>): FrameHeader {
  return {
    rows: toNumber(natural.Rows, 0),
    columns: toNumber(natural.Columns, 0),
    samplesPerPixel: toNumber(natural.SamplesPerPixel, 1),
    bitsAllocated: toNumber(natural.BitsAllocated, 16),
    bitsStored: toNumber(natural.BitsStored, toNumber(natural.BitsAllocated, 16)),
    pixelRepresentation: toNumber(natural.PixelRepresentation, 0),
    photometricInterpretation: String((Array.isArray(natural.PhotometricInterpretation) ? natural.PhotometricInterpretation[0] : natural.PhotometricInterpretation) ?? 'MONOCHROME2').trim(),
    planarConfiguration: toNumber(natural.PlanarConfiguration, 0),
  };
}

/** Big-endian words to little endian: every `size` bytes reversed, in a copy. */
function swapped(bytes: Uint8Array, size: number): Uint8Array {
  const out = new Uint8Array(bytes.length - (bytes.length % size));
  for (let at = 0; at < out.length; at += size) {
    for (let k = 0; k < size; k++) out[at + k] = bytes[at + size - 1 - k];
  }
  return out;
}

/** Bits [start, start + count) of `bytes` (lowest bit first), packed from bit 0 of a new buffer. */
function bitRange(bytes: Uint8Array, start: number, count: number): Uint8Array {
  const out = new Uint8Array(Math.ceil(count / 8));
  for (let i = 0; i < count; i++) {
    const bit = start + i;
    if ((bytes[bit >> 3] >> (bit & 7)) & 1) out[i >> 3] |= 1 << (i & 7);
  }
  return out;
}

/** The stored bytes of frame `index`, exactly its size; 1-bit frames moved to start at bit 0. */
function storedFrame(frames: Uint8Array[][], header: FrameHeader, index: number, count: number): Uint8Array {
  const frameBits = storedValueCount(header) * header.bitsAllocated;
  const frameBytes = storedFrameBytes(header);
  if (frameBits % 8 === 0 && frames.length === count) {
    const bytes = join(frames[index]);
    if (bytes.length < frameBytes) throw decodeFailure(reasons.short, `${bytes.length} of ${frameBytes} bytes`);
    return bytes.subarray(0, frameBytes);
  }
  const whole = join(frames.flat());
  const start = index * frameBits;
  if (start + frameBits > whole.length * 8) throw decodeFailure(reasons.short, `frame ${index + 1} of ${count} missing`);
  if (start % 8 === 0) return whole.subarray(start / 8, start / 8 + frameBytes);
  return bitRange(whole, start, frameBits);
}

/** Whether a fragment starts a codestream: JPEG and JPEG-LS (SOI), JPEG 2000 and HTJ2K (SOC). */
function startsCodestream(fragment: Uint8Array): boolean {
  return fragment.length >= 2 && fragment[0] === 0xff && (fragment[1] === 0xd8 || fragment[1] === 0x4f);
}

function compressedFrame(frames: Uint8Array[][], index: number, count: number): Uint8Array {
  if (frames.length === count) return join(frames[index]);
  const fragments = frames.flat().filter((f) => f.length > 0);
  if (fragments.length === count) return fragments[index];
  if (count === 1) return join(fragments);
  const grouped: Uint8Array[][] = [];
  for (const fragment of fragments) {
    if (startsCodestream(fragment) || grouped.length === 0) grouped.push([fragment]);
    else grouped[grouped.length - 1].push(fragment);
  }
  if (grouped.length !== count || !startsCodestream(fragments[0])) throw decodeFailure(reasons.noFrame(index + 1), `${fragments.length} fragments for ${count} frames`);
  return join(grouped[index]);
}

/** Frame `index` (from 0) of an image, ready for the decode worker; `pixelData`: the Pixel Data value, when not the metadata's own. */
export function frameOf(natural: Record<string, unknown>, index: number, pixelData: unknown = natural.PixelData): EncodedFrame {
  const transferSyntax = String(natural.TransferSyntaxUID ?? '');
  const header = headerOf(natural);
  const count = Math.max(1, toNumber(natural.NumberOfFrames, 1));
  const frames = framesOf(pixelData);
  if (frames.length === 0 || index >= count) throw decodeFailure(reasons.noFrame(index + 1));
  if (uncompressed.has(transferSyntax)) {
    // Big-endian Pixel Data is OW (16-bit words, 32-bit values too) above 8 bits, OB at 8 bits or fewer.
    const swapSize = transferSyntax === bigEndian && header.bitsAllocated > 8 ? 2 : 1;
    const stored = storedFrame(frames, header, index, count);
    return { bytes: swapSize > 1 ? swapped(stored, swapSize) : stored, transferSyntax: explicitLittleEndian };
  }
  // The JPEG Lossless decoder fills only the first component of colour above 8 bits.
  if (jpegLossless.has(transferSyntax) && header.samplesPerPixel > 1 && header.bitsAllocated > 8) {
    throw decodeFailure(reasons.unsupported, `JPEG Lossless, ${header.samplesPerPixel} samples of ${header.bitsAllocated} bits`);
  }
  let bytes = compressedFrame(frames, index, count);
  if (jpegColourSyntaxes.has(transferSyntax) && header.samplesPerPixel === 3) bytes = withColourDecision(bytes, header.photometricInterpretation);
  return { bytes, transferSyntax };
}
