// The bytes of every registered image, exactly as loaded. An uncompressed
// little-endian file is kept as the bytes around its pixel data plus the
// frame buffers the imaging library already holds, guarded by an FNV-1a sum,
// so its pixels stay in memory once.

import { isUncompressedLittleEndian } from '../dicom/transferSyntax';
import { baseImageId } from './imageIds';
import { fnv1a, fnvOffsetBasis, sameBytes } from './fnv1a';
import { pixelElementOf } from './pixelElement';
import { pixelSum, type PixelSum } from './pixelSums';

export interface SplitOriginal {
  head: Uint8Array;
  frames: FrameBuffer[];
  tail: Uint8Array;
  /** FNV-1a of the frames as registered. */
  sum: PixelSum;
}

export type FrameBuffer = ArrayBuffer | Uint8Array;
export type OriginalEntry = Uint8Array | SplitOriginal;

export const changedPixelsMessage =
  'ข้อมูลภาพในหน่วยความจำเปลี่ยนไปจากไฟล์ต้นฉบับ: ไม่ส่งออกไฟล์นี้ (ปิดแล้วเปิดการตรวจใหม่)';

const originals = new Map<string, OriginalEntry>();

function asBytes(frame: FrameBuffer): Uint8Array {
  return frame instanceof Uint8Array ? frame : new Uint8Array(frame);
}

function isFrameBuffer(value: unknown): value is FrameBuffer {
  return value instanceof ArrayBuffer || value instanceof Uint8Array;
}

/** The metadata's Pixel Data value flattened by up to two levels of lists. */
function frameBuffersOf(pixelData: unknown): unknown[] {
  const flat: unknown[] = [];
  const walk = (value: unknown, depth: number) => {
    if (Array.isArray(value) && depth < 2) value.forEach((v) => walk(v, depth + 1));
    else flat.push(value);
  };
  walk(pixelData, 0);
  return flat;
}

/**
 * Decides how a newly registered file's bytes are kept: split, or whole.
 * `bytesSpare`: once split, nothing reads the file's buffer again, so its
 * pixels may be handed to the sum's worker instead of copied.
 */
export function splitOriginal(
  bytes: Uint8Array,
  metadata: { PixelData?: unknown } | undefined,
  transferSyntax: string,
  bytesSpare = false,
): OriginalEntry {
  if (!isUncompressedLittleEndian(transferSyntax)) return bytes;
  try {
    const element = pixelElementOf(bytes);
    if (!element) return bytes;
    const frames = frameBuffersOf(metadata?.PixelData);
    if (frames.length === 0 || !frames.every(isFrameBuffer)) return bytes;
    const buffers = frames as FrameBuffer[];
    const total = buffers.reduce((n, f) => n + asBytes(f).length, 0);
    if (total === 0 || (total !== element.length && total !== element.length - 1)) return bytes;
    let at = element.dataOffset;
    for (const frame of buffers) {
      const view = asBytes(frame);
      if (!sameBytes(view, bytes.subarray(at, at + view.length))) return bytes;
      at += view.length;
    }
    // The frames equal the file's pixel bytes, laid end to end: their sum is the file's.
    const head = bytes.slice(0, element.dataOffset);
    const tail = bytes.slice(at);
    const pixels = bytes.subarray(element.dataOffset, at);
    // only a buffer that holds this file alone is given away
    const alone = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
    return { head, frames: buffers, tail, sum: pixelSum(pixels, bytesSpare && alone ? { frames: buffers.map(asBytes) } : undefined) };
  } catch {
    return bytes;
  }
}

export function keepOriginal(imageId: string, entry: OriginalEntry): void {
  originals.set(baseImageId(imageId), entry);
}

export function hasOriginal(imageId: string): boolean {
  return originals.has(baseImageId(imageId));
}

/**
 * The file's bytes as loaded, or undefined when none are kept. Throws the
 * changed-pixels message when a split entry no longer matches its sum.
 */
export function originalBytes(imageId: string): Uint8Array | undefined {
  const entry = originals.get(baseImageId(imageId));
  if (!entry) return undefined;
  if (entry instanceof Uint8Array) return entry;
  const frames = entry.frames.map(asBytes);
  const length = entry.head.length + frames.reduce((n, f) => n + f.length, 0) + entry.tail.length;
  const file = new Uint8Array(length);
  file.set(entry.head);
  let at = entry.head.length;
  let sum = fnvOffsetBasis;
  for (const frame of frames) {
    file.set(frame, at);
    sum = fnv1a(frame, sum);
    at += frame.length;
  }
  if (sum !== entry.sum.get()) throw new Error(changedPixelsMessage);
  file.set(entry.tail, at);
  return file;
}

/** The kept entry itself (for tests and diagnostics). */
export function originalEntry(imageId: string): OriginalEntry | undefined {
  return originals.get(baseImageId(imageId));
}

export function dropOriginal(baseId: string): void {
  originals.delete(baseId);
}

export function dropAllOriginals(): void {
  originals.clear();
}
