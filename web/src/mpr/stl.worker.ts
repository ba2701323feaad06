// Makes the STL surface of sampled volumes off the page's thread; see stl.ts.
import { surfaceStl } from './stlSurface';
import type { SampledGrid } from './stlSurface';

self.onmessage = (event: MessageEvent<{ grid: SampledGrid; threshold: number }>) => {
  try {
    const surface = surfaceStl(event.data.grid, event.data.threshold);
    self.postMessage({ surface }, { transfer: [surface.bytes] });
  } catch (error) {
    self.postMessage({ error: error instanceof Error ? error.message : String(error) });
  }
};
