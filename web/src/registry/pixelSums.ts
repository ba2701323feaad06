// The FNV-1a sum that guards a split file's frames, computed by a worker so
// that registering a file does not wait for it (half a megabyte and more per
// image, on the page's one thread). Until the worker answers, the sum is
// taken on demand from bytes found equal to the pixels as loaded: either way
// it is the sum of the pixels as loaded.

import { fnv1a, fnvOffsetBasis } from './fnv1a';

export class PixelSum {
  private value: number | undefined;
  /** Bytes equal to the pixels as loaded, held only until the sum is known (or let go). */
  private pieces: Uint8Array[] | undefined;
  /** Waiting for the worker's answer once the pieces were let go. */
  private waiting: { resolve: (value: number) => void; reject: (error: Error) => void }[] = [];

  constructor(pieces: Uint8Array[]) {
    this.pieces = pieces;
  }

  /** The sum, computed here when the worker has not answered yet. Throws when the pieces were let go before it was known. */
  get(): number {
    if (this.value === undefined) {
      if (!this.pieces) throw new Error('the pixel sum is not known');
      this.settle(this.pieces.reduce((h, piece) => fnv1a(piece, h), fnvOffsetBasis));
    }
    return this.value!;
  }

  /** The sum: at once when it is known or can be taken here, else when the worker answers. */
  known(): Promise<number> {
    if (this.value !== undefined || this.pieces) return Promise.resolve(this.get());
    return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
  }

  /**
   * Stops holding the pieces, whose bytes are about to move elsewhere: the
   * sum is then the worker's alone (see known). A sum already known stays.
   */
  letGoPieces(): void {
    this.pieces = undefined;
  }

  settle(value: number): void {
    if (this.value !== undefined) return;
    this.value = value;
    this.pieces = undefined;
    for (const waiter of this.waiting.splice(0)) waiter.resolve(value);
  }

  /** The worker will not answer: a sum that cannot be taken here stays unknown. */
  fail(): void {
    if (this.value !== undefined) return;
    if (this.pieces) {
      this.get();
      return;
    }
    for (const waiter of this.waiting.splice(0)) waiter.reject(new Error('the pixel sum is not known'));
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
      // No worker after all: every sum is taken on this thread, where its pixels still are.
      for (const sum of waiting.values()) sum.fail();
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
