// How a series thumbnail gets its picture. The imaging library's thumbnail
// rendering (as its load-image-into-canvas utility uses it) draws through a
// temporary viewport named after the image id, on a rendering engine of its
// own, and clears the canvas it is given before it renders. Two renders of
// one image at once (two thumbnails, or a thumbnail mounted again while its
// last render still runs) share that viewport: only one of them is ever
// drawn, the others stay black. So thumbnails are drawn here one at a time,
// each into a canvas of its own, and the caller copies a finished picture
// onto the thumbnail: a render that fails, stalls or ran while the engine's
// WebGL context was lost leaves the thumbnail as it was. Images load
// beforehand, side by side, at the thumbnail priority (a PACS image may take
// a while to arrive); only the rendering waits its turn.

import { Enums, eventTarget, getRenderingEngine, imageLoader, imageLoadPoolManager, metaData, utilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { initImaging } from '../imaging';

/** The rendering engine of the thumbnails (a WebGL context of its own). */
export const thumbEngineId = 'qmx-thumbnails';
/** A render that has not finished by then is given up; the next one goes ahead. */
export const thumbRenderLimitMs = 10_000;

const thumbPriority = -5;
const thumbSize = 256;

let queue: Promise<unknown> = Promise.resolve();
let contextLosses = 0;
let watching = false;

/** A lost context leaves the engine drawing black: it goes, and the next render builds a new one. */
function watchContext(): void {
  if (watching) return;
  watching = true;
  eventTarget.addEventListener(Enums.Events.WEBGL_CONTEXT_LOST, ((event: CustomEvent<{ renderingEngineId?: string }>) => {
    if (event.detail?.renderingEngineId !== thumbEngineId) return;
    contextLosses += 1;
    getRenderingEngine(thumbEngineId)?.destroy();
  }) as EventListener);
}

function loadForThumbnail(imageId: string): Promise<Types.IImage> {
  const requestType = Enums.RequestType.Thumbnail;
  return new Promise((resolve, reject) => {
    imageLoadPoolManager.addRequest(
      () => imageLoader.loadAndCacheImage(imageId, { requestType } as never).then(resolve, reject),
      requestType,
      { imageId },
      thumbPriority,
    );
  });
}

function withinLimit<T>(work: Promise<T>, ms: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('thumbnail render stalled')), ms);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/** The image loaded but its drawing failed (stalled, or the WebGL context went): worth another try. */
export class ThumbRenderFailed extends Error {}

async function renderAlone(image: Types.IImage): Promise<HTMLCanvasElement> {
  const picture = document.createElement('canvas');
  picture.width = picture.height = thumbSize;
  const modality = (metaData.get('generalSeriesModule', image.imageId) as { modality?: string } | undefined)?.modality;
  // as the library's own thumbnail loading marks images that were scaled when decoded
  image.isPreScaled = image.isPreScaled || image.preScale?.scaled;
  const losses = contextLosses;
  try {
    await withinLimit(utilities.renderToCanvasGPU(picture, image, modality, thumbEngineId), thumbRenderLimitMs);
  } catch (error) {
    throw new ThumbRenderFailed(error instanceof Error ? error.message : String(error));
  }
  if (contextLosses !== losses) throw new ThumbRenderFailed('the thumbnail renderer lost its WebGL context');
  return picture;
}

/** The thumbnail picture of an image (256 × 256), drawn when no other thumbnail is being drawn. */
export async function renderThumbnail(imageId: string): Promise<HTMLCanvasElement> {
  initImaging();
  watchContext();
  const image = await loadForThumbnail(imageId);
  const turn = queue.then(() => renderAlone(image));
  queue = turn.catch(() => undefined);
  return turn;
}

/** Puts a finished picture on the shown thumbnail canvas. */
export function showPicture(canvas: HTMLCanvasElement, picture: HTMLCanvasElement): void {
  canvas.width = picture.width;
  canvas.height = picture.height;
  canvas.getContext('2d')?.drawImage(picture, 0, 0);
}
