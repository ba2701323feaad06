// The FNV-1a sum that guards a split file's frames, computed by a worker so
// that registering a file does not wait for it (half a megabyte and more per
// image, on the page's one thread). Until the worker answers, the sum is
// taken on demand from bytes found equal to the pixels as loaded: either way
// it is the sum of the pixels as loaded.

import { fnv1a, fnvOffsetBasis } from './fnv1a';

export class PixelSum {
  private value: number | undefined;
  /** Bytes equal to the pixels as loaded, held only until the sum is known. */
  private pieces: Uint8Array[] | undefined;

  constructor(pieces: Uint8Array[]) {
    this.pieces = pieces;
  }

  /** The sum, computed here when the worker has not answered yet. */
  get(): number {
    if (this.value === undefined) this.settle(this.pieces!.reduce((h, piece) => fnv1a(piece, h), fnvOffsetBasis));
    return this.value!;
  }

  settle(value: number): void {
    if (this.value !== undefined) return;
    this.value = value;
    this.pieces = undefined;
  }
}

let worker: Worker | null | undefined;
let nextId = 1;
const waiting = new Map<number, PixelSum>();

function sumWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    worker = typeof Worker === 'undefined' ? null : new Worker(new URL('./pixelSum.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    worker = null;
  }
  if (worker) {
    worker.onmessage = (event: MessageEvent<{ id: number; sum: number }>) => {
      waiting.get(event.data.id)?.settle(event.data.sum);
      waiting.delete(event.data.id);
    };
    worker.onerror = () => {
      // No worker after all: every sum is taken on this thread.
      for (const sum of waiting.values()) sum.get();
      waiting.clear();
      worker?.terminate();
      worker = null;
    };
  }
  return worker;
}

/**
 * The sum of the pixels as they are now; the bytes must not change until it
 * is known. With `handOver`, the buffer under `pixels` is the caller's to give
 * away (nothing reads it again): it goes to the worker as it is instead of a
 * copy, and the given frames, equal to the pixels, stand in until the worker
 * answers. A buffer the frames themselves lie in is copied as usual, and so
 * is one the engine will not let go (bytes the program's own reader handed to
 * the page cannot be transferred).
 */
export function pixelSum(pixels: Uint8Array, handOver?: { frames: Uint8Array[] }): PixelSum {
  const buffer = pixels.buffer;
  const give = handOver !== undefined && buffer instanceof ArrayBuffer && handOver.frames.every((f) => f.buffer !== buffer);
  const sum = new PixelSum(give ? handOver.frames : [pixels]);
  const w = sumWorker();
  if (!w) {
    sum.get();
    return sum;
  }
  const id = nextId++;
  waiting.set(id, sum);
  if (give) {
    try {
      w.postMessage({ id, bytes: buffer, offset: pixels.byteOffset, length: pixels.length }, [buffer]);
      return sum;
    } catch {
      // not transferable: a copy goes instead
    }
  }
  const copy = pixels.slice();
  w.postMessage({ id, bytes: copy.buffer, offset: 0, length: copy.length }, [copy.buffer]);
  return sum;
}
