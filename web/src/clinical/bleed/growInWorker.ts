// The bleed region grown by a worker of its own, so that a large clot does
// not hold the page: the worker asks for each slice it reaches, this side
// loads it and hands over its pixels. A slice that fails to load ends the
// measurement with that failure.

import type { BleedRegion } from './grow';
import type { GrowAnswer, GrowJob, SlicePixels } from './growJob';

type FromWorker =
  | { type: 'need'; slice: number }
  | { type: 'done'; answer: { message: string } | { seed: [number, number]; region: Omit<BleedRegion, 'regions'> & { regions: [number, Uint8Array][] } } }
  | { type: 'failed'; message: string };

export function growInWorker(job: GrowJob, pixelsOf: (slice: number) => Promise<SlicePixels | undefined>): Promise<GrowAnswer> {
  const worker = new Worker(new URL('./grow.worker.ts', import.meta.url), { type: 'module' });
  return new Promise<GrowAnswer>((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<FromWorker>) => {
      const message = event.data;
      if (message.type === 'need') {
        pixelsOf(message.slice).then((pixels) => {
          // a copy of just this slice's values (the image's array may be a view into a larger buffer)
          const copy = pixels && ArrayBuffer.isView(pixels.pixels) ? (pixels.pixels as unknown as Uint8Array).slice() : undefined;
          if (pixels && copy) worker.postMessage({ type: 'slice', slice: message.slice, pixels: { ...pixels, pixels: copy } }, [copy.buffer]);
          else worker.postMessage({ type: 'slice', slice: message.slice, pixels });
        }, reject);
        return;
      }
      if (message.type === 'failed') reject(new Error(message.message));
      else if ('message' in message.answer) resolve(message.answer);
      else resolve({ seed: message.answer.seed, region: { ...message.answer.region, regions: new Map(message.answer.region.regions) } });
    };
    worker.onerror = (event) => reject(new Error(event.message || 'bleed worker failed'));
    worker.postMessage({ type: 'start', job });
  }).finally(() => worker.terminate());
}
