// The bytes of every registered image, exactly as loaded. An uncompressed
// little-endian file is kept as the bytes around its pixel data plus the
// frame buffers the imaging library already holds, guarded by an FNV-1a sum,
// so its pixels stay in memory once. A file that can be read again may give
// its frames up (releaseFrames, for the decoder to take over): they are read
// again when asked for, and taken only when the file still holds the same
// bytes (its head and tail, the frames' lengths and their sum).

import { isUncompressedLittleEndian } from '../dicom/transferSyntax';
import { baseImageId } from './imageIds';
import { fnv1a, fnvOffsetBasis, sameBytes } from './fnv1a';
import { pixelElementOf } from './pixelElement';
import { pixelSum, type PixelSum } from './pixelSums';

export interface SplitOriginal {
  head: Uint8Array;
  /** The frames, shared with the metadata; undefined once given back. */
  frames: FrameBuffer[] | undefined;
  /** Each frame's length in bytes, to cut a file read again into the same frames. */
  frameLengths: number[];
  tail: Uint8Array;
  /** FNV-1a of the frames as registered. */
  sum: PixelSum;
  /** Reads the file again from where it was read; absent for bytes that came from elsewhere. */
  reread?: RereadFile;
}

export type RereadFile = () => Promise<Uint8Array>;

export type FrameBuffer = ArrayBuffer | Uint8Array;
export type OriginalEntry = Uint8Array | SplitOriginal;

export const changedPixelsMessage =
  'ข้อมูลภาพในหน่วยความจำเปลี่ยนไปจากไฟล์ต้นฉบับ: ไม่ส่งออกไฟล์นี้ (ปิดแล้วเปิดการตรวจใหม่)';

/** The file a released entry is read again from no longer holds the bytes that were loaded (changed, moved or gone). */
export const changedFileMessage =
  'ไฟล์ต้นฉบับเปลี่ยนไปหรืออ่านไม่ได้แล้วหลังจากเปิด: ไม่ส่งออกไฟล์นี้ (ปิดแล้วเปิดการตรวจใหม่)';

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
 * pixels may be handed to the sum's worker instead of copied. `reread`: how
 * the file can be read again, which lets a split entry give its frames back.
 */
export function splitOriginal(
  bytes: Uint8Array,
  metadata: { PixelData?: unknown } | undefined,
  transferSyntax: string,
  bytesSpare = false,
  reread?: RereadFile,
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
    const frameLengths = buffers.map((f) => asBytes(f).length);
    const sum = pixelSum(pixels, bytesSpare && alone ? { frames: buffers.map(asBytes) } : undefined);
    return { head, frames: buffers, frameLengths, tail, sum, ...(reread ? { reread } : {}) };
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

/** The frames of a split entry summed as registered; throws the changed-pixels message when they differ. */
function checkedFrames(entry: SplitOriginal & { frames: FrameBuffer[] }): Uint8Array[] {
  const frames = entry.frames.map(asBytes);
  const sum = frames.reduce((h, frame) => fnv1a(frame, h), fnvOffsetBasis);
  if (sum !== entry.sum.get()) throw new Error(changedPixelsMessage);
  return frames;
}

/**
 * A released entry's file read again: the file when it still holds the bytes
 * that were loaded, else the changed-file message.
 */
async function rereadFile(entry: SplitOriginal): Promise<Uint8Array> {
  let file: Uint8Array;
  try {
    file = await entry.reread!();
  } catch {
    throw new Error(changedFileMessage);
  }
  const pixelLength = entry.frameLengths.reduce((n, l) => n + l, 0);
  const tailAt = entry.head.length + pixelLength;
  const same =
    file.length === tailAt + entry.tail.length &&
    sameBytes(file.subarray(0, entry.head.length), entry.head) &&
    sameBytes(file.subarray(tailAt), entry.tail) &&
    fnv1a(file.subarray(entry.head.length, tailAt)) === (await entry.sum.known().catch(() => undefined));
  if (!same) throw new Error(changedFileMessage);
  return file;
}

/** Cuts a file checked by rereadFile into the entry's frames (views on it). */
function framesOfFile(entry: SplitOriginal, file: Uint8Array): Uint8Array[] {
  let at = entry.head.length;
  return entry.frameLengths.map((length) => {
    const frame = file.subarray(at, at + length);
    at += length;
    return frame;
  });
}

/**
 * The file's bytes as loaded, or undefined when none are kept. Rejects with
 * the changed-pixels message when a split entry no longer matches its sum,
 * and with the changed-file message when a released entry's file no longer
 * holds the loaded bytes.
 */
export async function originalBytes(imageId: string): Promise<Uint8Array | undefined> {
  const entry = originals.get(baseImageId(imageId));
  if (!entry) return undefined;
  if (entry instanceof Uint8Array) return entry;
  if (!entry.frames) return rereadFile(entry);
  const frames = checkedFrames(entry as SplitOriginal & { frames: FrameBuffer[] });
  const length = entry.head.length + frames.reduce((n, f) => n + f.length, 0) + entry.tail.length;
  const file = new Uint8Array(length);
  file.set(entry.head);
  let at = entry.head.length;
  for (const frame of frames) {
    file.set(frame, at);
    at += frame.length;
  }
  file.set(entry.tail, at);
  return file;
}

/**
 * Gives up the frames of an entry whose file can be read again, for the
 * caller to move elsewhere (they are read again when next asked for).
 * Undefined, and the entry kept as it is, when it cannot: a whole file, no
 * way to read it again, frames that lie in the file's buffer, or frames
 * already given up.
 */
export function releaseFrames(imageId: string): ArrayBuffer[] | undefined {
  const entry = originals.get(baseImageId(imageId));
  if (!entry || entry instanceof Uint8Array || !entry.reread || !entry.frames) return undefined;
  const frames = entry.frames;
  if (!frames.every((frame): frame is ArrayBuffer => frame instanceof ArrayBuffer)) return undefined;
  // The sum's worker has its own copy: the sum no longer needs these.
  entry.sum.letGoPieces();
  entry.frames = undefined;
  return frames;
}

/** The frames of a released entry read again from its file (see rereadFile); undefined when it holds them or was never split. */
export async function rereadFrames(imageId: string): Promise<Uint8Array[] | undefined> {
  const entry = originals.get(baseImageId(imageId));
  if (!entry || entry instanceof Uint8Array || entry.frames) return undefined;
  return framesOfFile(entry, await rereadFile(entry));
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
