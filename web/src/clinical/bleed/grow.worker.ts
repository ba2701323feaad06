// Grows bleed regions off the page's thread; see growInWorker.ts.
import { runGrowJob } from './growJob';
import type { GrowJob, SlicePixels } from './growJob';

type FromPage = { type: 'start'; job: GrowJob } | { type: 'slice'; slice: number; pixels?: SlicePixels };

const asked = new Map<number, (pixels: SlicePixels | undefined) => void>();

self.onmessage = (event: MessageEvent<FromPage>) => {
  const message = event.data;
  if (message.type === 'slice') {
    asked.get(message.slice)?.(message.pixels);
    asked.delete(message.slice);
    return;
  }
  const pixelsOf = (slice: number) =>
    new Promise<SlicePixels | undefined>((resolve) => {
      asked.set(slice, resolve);
      self.postMessage({ type: 'need', slice });
    });
  runGrowJob(message.job, pixelsOf).then(
    (answer) => {
      if ('message' in answer) {
        self.postMessage({ type: 'done', answer });
        return;
      }
      const masks = [...answer.region.regions];
      self.postMessage({ type: 'done', answer: { ...answer, region: { ...answer.region, regions: masks } } }, { transfer: masks.map(([, mask]) => mask.buffer) });
    },
    (error) => self.postMessage({ type: 'failed', message: error instanceof Error ? error.message : String(error) }),
  );
};
