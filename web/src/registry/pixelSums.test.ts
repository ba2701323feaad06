import { afterEach, describe, expect, it, vi } from 'vitest';
import { fnv1a } from './fnv1a';

/** A stand-in for the page's worker: it answers only when told to. */
class HeldWorker {
  static last: HeldWorker | undefined;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  posted: { id: number; bytes: ArrayBuffer }[] = [];
  constructor() {
    HeldWorker.last = this;
  }
  postMessage(message: { id: number; bytes: ArrayBuffer }) {
    this.posted.push(message);
  }
  answer() {
    for (const { id, bytes } of this.posted.splice(0)) {
      this.onmessage?.({ data: { id, sum: fnv1a(new Uint8Array(bytes)) } } as MessageEvent);
    }
  }
  terminate() {}
}

async function withHeldWorker() {
  vi.resetModules();
  vi.stubGlobal('Worker', HeldWorker);
  return import('./pixelSums');
}

afterEach(() => vi.unstubAllGlobals());

describe('pixel sums off the page thread', () => {
  const pixels = () => Uint8Array.from({ length: 4099 }, (_, i) => (i * 31 + 7) & 0xff);

  it('asked before the worker answers, the sum is taken from the pixels as given', async () => {
    const { pixelSum } = await withHeldWorker();
    const bytes = pixels();
    const sum = pixelSum(bytes);
    expect(HeldWorker.last!.posted).toHaveLength(1);
    expect(sum.get()).toBe(fnv1a(pixels()));
    bytes[7] ^= 1; // later changes are not the sum's business
    HeldWorker.last!.answer();
    expect(sum.get()).toBe(fnv1a(pixels()));
  });

  it("the worker's answer is the sum; the worker gets a copy, the page keeps its bytes", async () => {
    const { pixelSum } = await withHeldWorker();
    const bytes = pixels();
    const sum = pixelSum(bytes);
    expect(HeldWorker.last!.posted[0].bytes).not.toBe(bytes.buffer);
    HeldWorker.last!.answer();
    bytes.fill(0);
    expect(sum.get()).toBe(fnv1a(pixels()));
  });

  it('a worker that fails leaves every waiting sum to the page thread', async () => {
    const { pixelSum } = await withHeldWorker();
    const bytes = pixels();
    const sum = pixelSum(bytes);
    HeldWorker.last!.onerror!();
    bytes.fill(0);
    expect(sum.get()).toBe(fnv1a(pixels()));
  });
});
