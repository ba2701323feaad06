// Sums registered pixels (FNV-1a) off the page's thread; see pixelSums.ts.
import { fnv1a } from './fnv1a';

self.onmessage = (event: MessageEvent<{ id: number; bytes: ArrayBuffer; offset: number; length: number }>) => {
  const { id, bytes, offset, length } = event.data;
  self.postMessage({ id, sum: fnv1a(new Uint8Array(bytes, offset, length)) });
};
