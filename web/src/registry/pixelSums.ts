// The FNV-1a sum that guards a split file's frames, computed by a worker so
// that registering a file does not wait for it (half a megabyte and more per
// image, on the page's one thread). Until the worker answers, the sum is
// taken on demand from the file's own pixel bytes, which the registration
// found equal to the frames: either way it is the sum of the pixels as loaded.

import { fnv1a } from './fnv1a';

export class PixelSum {
  private value: number | undefined;
  /** The file's pixel bytes as loaded, held only until the sum is known. */
  private pixels: Uint8Array | undefined;

  constructor(pixels: Uint8Array) {
    this.pixels = pixels;
  }

  /** The sum, computed here when the worker has not answered yet. */
  get(): number {
    if (this.value === undefined) this.settle(fnv1a(this.pixels!));
    return this.value!;
  }

  settle(value: number): void {
    if (this.value !== undefined) return;
    this.value = value;
    this.pixels = undefined;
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

/** The sum of the pixels as they are now; the bytes must not change until it is known. */
export function pixelSum(pixels: Uint8Array): PixelSum {
  const sum = new PixelSum(pixels);
  const w = sumWorker();
  if (!w) {
    sum.get();
    return sum;
  }
  const id = nextId++;
  waiting.set(id, sum);
  const copy = pixels.slice();
  w.postMessage({ id, bytes: copy.buffer }, [copy.buffer]);
  return sum;
}
