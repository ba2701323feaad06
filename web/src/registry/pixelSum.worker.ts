// Sums registered pixels (FNV-1a) off the page's thread; see pixelSums.ts.
import { fnv1a } from './fnv1a';

/** Gives a buffer's memory back at once (where the engine can), instead of at the next collection. */
function release(bytes: ArrayBuffer): void {
  (bytes as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer }).transfer?.(0);
}

self.onmessage = (event: MessageEvent<{ id: number; bytes: ArrayBuffer; offset: number; length: number }>) => {
  const { id, bytes, offset, length } = event.data;
  const sum = fnv1a(new Uint8Array(bytes, offset, length));
  // The buffer was handed over to this worker alone: nothing reads it again.
  release(bytes);
  self.postMessage({ id, sum });
};
