// Sums registered pixels (FNV-1a) off the page's thread; see pixelSums.ts.
import { fnv1a } from './fnv1a';

self.onmessage = (event: MessageEvent<{ id: number; bytes: ArrayBuffer }>) => {
  const { id, bytes } = event.data;
  self.postMessage({ id, sum: fnv1a(new Uint8Array(bytes)) });
};
