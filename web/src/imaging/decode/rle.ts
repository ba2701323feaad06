// The RLE Lossless decoder: every bit depth (1, 8, 16, 32), grey and colour.
// A frame is a 64-byte header (the number of segments, then up to 15
// offsets) and PackBits-coded byte segments: for each sample in turn, its
// bytes from the most significant one down, each segment holding that
// byte of every pixel. The values come out little endian, interleaved or
// by plane as the frame's Planar Configuration says. Replaces the imaging
// library's RLE decoder, which knew only 8-bit colour and 16-bit grey.

import { decodeFailure, reasons } from './decodeFailure';
import type { FrameHeader, Samples } from './pixelFrame';
import { fromBytes, pixelCount, samplesType, unpackBits } from './pixelFrame';

const headerBytes = 64;

/** PackBits: decodes data[start, end) into `out`; gives the number of bytes written. */
function unpackSegment(data: Uint8Array, start: number, end: number, out: Uint8Array): number {
  let at = start;
  let written = 0;
  while (at < end && written < out.length) {
    const control = data[at++];
    if (control < 128) {
      const count = Math.min(control + 1, out.length - written, end - at);
      out.set(data.subarray(at, at + count), written);
      at += control + 1;
      written += count;
    } else if (control > 128 && at < end) {
      const count = Math.min(257 - control, out.length - written);
      out.fill(data[at++], written, written + count);
      written += count;
    }
    // 128 is a no-op
  }
  return written;
}

/** The segment offsets of a frame's header, checked against the frame's length. */
function segmentBounds(data: Uint8Array, expected: number): Array<[number, number]> {
  if (data.length < headerBytes) throw decodeFailure(reasons.damaged, 'RLE: no segment header');
  const view = new DataView(data.buffer, data.byteOffset, headerBytes);
  const count = view.getUint32(0, true);
  if (count !== expected) throw decodeFailure(reasons.damaged, `RLE: ${count} segments, ${expected} expected`);
  const starts: number[] = [];
  for (let s = 0; s < count; s++) starts.push(view.getUint32(4 + 4 * s, true));
  return starts.map((start, s) => {
    const end = s + 1 < count ? starts[s + 1] : data.length;
    if (start < headerBytes || start > end || end > data.length) throw decodeFailure(reasons.damaged, `RLE: segment ${s + 1} out of place`);
    return [start, end];
  });
}

/** Decodes one RLE frame into the values its header calls for. */
export function decodeRle(frame: FrameHeader, data: Uint8Array): Samples {
  const pixels = pixelCount(frame);
  const samples = frame.samplesPerPixel;
  if (frame.bitsAllocated === 1) {
    const planeBytes = Math.ceil(pixels / 8);
    const bounds = segmentBounds(data, samples);
    const out = new Uint8Array(pixels * samples);
    const plane = new Uint8Array(planeBytes);
    bounds.forEach(([start, end], s) => {
      if (unpackSegment(data, start, end, plane) < planeBytes) throw decodeFailure(reasons.damaged, `RLE: segment ${s + 1} too short`);
      out.set(unpackBits(plane, pixels), s * pixels);
    });
    return out;
  }
  if (![8, 16, 32].includes(frame.bitsAllocated)) throw decodeFailure(reasons.unsupported, `RLE, Bits Allocated ${frame.bitsAllocated}`);
  const width = frame.bitsAllocated / 8;
  const bounds = segmentBounds(data, samples * width);
  const bytes = new Uint8Array(pixels * samples * width);
  const segment = new Uint8Array(pixels);
  const byPlane = frame.planarConfiguration === 1;
  for (let s = 0; s < samples; s++) {
    for (let k = 0; k < width; k++) {
      const [start, end] = bounds[s * width + k];
      if (unpackSegment(data, start, end, segment) < pixels) throw decodeFailure(reasons.damaged, `RLE: segment ${s * width + k + 1} too short`);
      // segment k holds the k-th most significant byte; values are written little endian
      const byteInValue = width - 1 - k;
      for (let i = 0; i < pixels; i++) {
        const value = byPlane ? s * pixels + i : i * samples + s;
        bytes[value * width + byteInValue] = segment[i];
      }
    }
  }
  return fromBytes(bytes, samplesType(frame));
}

/** The imaging library's decoder interface: the frame's values go into `pixelData`. */
export default async function decodeRleFrame<F extends FrameHeader & { pixelData?: unknown }>(imageFrame: F, pixelData: Uint8Array): Promise<F> {
  imageFrame.pixelData = decodeRle(imageFrame, pixelData);
  return imageFrame;
}
