import { afterEach, describe, expect, it, vi } from 'vitest';
import { fnv1a } from './fnv1a';

/** Buffers that cannot be transferred, as the engine refuses for bytes its C interface handed out. */
const pinned = new WeakSet<ArrayBuffer>();

/** A stand-in for the page's worker: it answers only when told to. */
class HeldWorker {
  static last: HeldWorker | undefined;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  posted: { id: number; bytes: ArrayBuffer; offset: number; length: number }[] = [];
  constructor() {
    HeldWorker.last = this;
  }
  postMessage(message: { id: number; bytes: ArrayBuffer; offset: number; length: number }, transfer: ArrayBuffer[] = []) {
    if (transfer.some((b) => pinned.has(b))) throw new TypeError('Cannot transfer an ArrayBuffer whose backing store has been accessed');
    // as a transfer does: what is sent moves, the sender's buffer is left detached
    this.posted.push({ ...message, bytes: transfer.includes(message.bytes) ? structuredClone(message.bytes, { transfer }) : message.bytes });
  }
  answer() {
    for (const { id, bytes, offset, length } of this.posted.splice(0)) {
      this.onmessage?.({ data: { id, sum: fnv1a(new Uint8Array(bytes, offset, length)) } } as MessageEvent);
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

  it('a buffer handed over goes to the worker as it is; the frames answer until the worker does', async () => {
    const { pixelSum } = await withHeldWorker();
    const file = new Uint8Array(4099 + 20);
    file.set(pixels(), 10);
    const frames = [pixels().slice(0, 2000), pixels().slice(2000)];
    const early = pixelSum(file.subarray(10, 10 + 4099), { frames });
    expect(file.buffer.byteLength).toBe(0); // moved, not copied
    expect(early.get()).toBe(fnv1a(pixels()));
    const late = pixelSum(frames[0].slice(), { frames: [] });
    HeldWorker.last!.answer();
    expect(late.get()).toBe(fnv1a(pixels().slice(0, 2000)));
  });

  it('a buffer the engine will not let go is copied to the worker, and the page keeps it whole', async () => {
    const { pixelSum } = await withHeldWorker();
    const file = new Uint8Array(4099 + 20);
    file.set(pixels(), 10);
    pinned.add(file.buffer);
    const sum = pixelSum(file.subarray(10, 10 + 4099), { frames: [pixels()] });
    expect(HeldWorker.last!.posted).toHaveLength(1);
    expect(file.buffer.byteLength).toBe(4099 + 20);
    file.fill(0);
    HeldWorker.last!.answer();
    expect(sum.get()).toBe(fnv1a(pixels()));
  });

  it('a buffer that the frames lie in is copied, never handed over', async () => {
    const { pixelSum } = await withHeldWorker();
    const file = pixels();
    const sum = pixelSum(file.subarray(0, 4000), { frames: [file.subarray(0, 4000)] });
    expect(file.buffer.byteLength).toBe(4099);
    HeldWorker.last!.answer();
    expect(sum.get()).toBe(fnv1a(pixels().subarray(0, 4000)));
  });

  it('with its pieces let go (their bytes moved on), the sum is the worker\'s answer, never one taken from moved bytes', async () => {
    const { pixelSum } = await withHeldWorker();
    const frames = [pixels()];
    const pinnedFile = pixels();
    pinned.add(pinnedFile.buffer);
    const sum = pixelSum(pinnedFile, { frames });
    sum.letGoPieces();
    structuredClone(frames[0].buffer, { transfer: [frames[0].buffer] }); // the frame moves to the decoder
    expect(() => sum.get()).toThrow();
    const known = sum.known();
    HeldWorker.last!.answer();
    expect(await known).toBe(fnv1a(pixels()));
    expect(sum.get()).toBe(fnv1a(pixels()));

    const lost = pixelSum(pixels(), { frames: [pixels()] });
    lost.letGoPieces();
    const never = lost.known();
    HeldWorker.last!.onerror!();
    await expect(never).rejects.toThrow();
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
