// Putting a series into a stack viewport (`displayStack`) and showing the
// same image ids again in place (`reloadStack`).

import { cache, imageLoader } from '@cornerstonejs/core';
import { utilities as toolUtilities } from '@cornerstonejs/tools';
import { displayedViewports } from './displayed';
import type { StackViewport } from './engine';
import { stopStackPrefetch } from './engine';
import { keepExact } from './exactSampling';
import { resizeKeepingScale } from './resize';

/** The latest `displayStack` of each viewport; an older one that finishes late does no more. */
const latestLoad = new WeakMap<StackViewport, number>();
let loads = 0;

/**
 * Loads the image the stack starts at into the cache. The stack viewport
 * does not pass on a first image that fails to load; this does, and the
 * cache's own copy of the failure is taken care of here.
 */
async function loadFirstImage(imageId: string): Promise<void> {
  const promise = imageLoader.loadImage(imageId, { priority: 0, requestType: 'interaction' } as never);
  if (!cache.getImageLoadObject(imageId)) cache.putImageLoadObject(imageId, { promise } as never).catch(() => {});
  await promise;
}

/**
 * Shows `imageIds` from index min(start, count − 1); resolves when the first
 * image is shown, fitted and centred, and starts the whole-stack prefetch for
 * stacks of more than one image. Rejects when the stack cannot be set.
 */
export async function displayStack(viewport: StackViewport, imageIds: string[], start = 0): Promise<void> {
  const load = ++loads;
  latestLoad.set(viewport, load);
  displayedViewports.delete(viewport);
  stopStackPrefetch(viewport);
  const index = Math.max(0, Math.min(Math.floor(start) || 0, imageIds.length - 1));
  if (imageIds.length === 0) throw new Error('no images');
  await loadFirstImage(imageIds[index]);
  if (latestLoad.get(viewport) !== load) return;
  await viewport.setStack(imageIds, index);
  if (latestLoad.get(viewport) !== load) return;
  keepExact(viewport);
  resizeKeepingScale();
  viewport.resetCamera();
  viewport.render();
  displayedViewports.add(viewport);
  if (imageIds.length > 1) toolUtilities.stackPrefetch.enable(viewport.element);
}

/**
 * Sets the viewport's own image ids again at its current index (the pixels
 * behind them changed), keeping rotation, flips, zoom, pan and window.
 */
export async function reloadStack(viewport: StackViewport): Promise<void> {
  const presentation = viewport.getViewPresentation();
  const voiRange = viewport.getProperties().voiRange;
  await viewport.setStack(viewport.getImageIds(), viewport.getCurrentImageIdIndex());
  keepExact(viewport);
  viewport.setViewPresentation(presentation);
  if (voiRange) viewport.setProperties({ voiRange: { ...voiRange } });
  viewport.render();
}
