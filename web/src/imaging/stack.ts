// Putting a series into a stack viewport (`displayStack`) and showing the
// same image ids again in place (`reloadStack`).

import { utilities as toolUtilities } from '@cornerstonejs/tools';
import { displayedViewports } from './displayed';
import type { StackViewport } from './engine';
import { stopStackPrefetch } from './engine';

/** The latest `displayStack` of each viewport; an older one that finishes late does no more. */
const latestLoad = new WeakMap<StackViewport, number>();
let loads = 0;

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
  await viewport.setStack(imageIds, index);
  if (latestLoad.get(viewport) !== load) return;
  viewport.getRenderingEngine()?.resize(true, true);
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
  viewport.setViewPresentation(presentation);
  if (voiRange) viewport.setProperties({ voiRange: { ...voiRange } });
  viewport.render();
}
