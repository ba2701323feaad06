// Putting a series into a stack viewport (`displayStack`), giving a shown
// stack a new image list in place (`updateStack`: the series grew or was
// sorted anew) and showing the same image ids again (`reloadStack`).

import { cache, imageLoader } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { displayedViewports } from './displayed';
import type { StackViewport } from './engine';
import { stopStackPrefetch } from './engine';
import { keepExact } from './exactSampling';
import { imagingHooks } from './imagingHooks';
import { resizeKeepingViews } from './resize';
import { startPrefetch } from './stackPrefetch';

/** The latest load of each viewport; an older one that finishes late does no more. */
const latestLoad = new WeakMap<StackViewport, number>();
let loads = 0;

/** The image a `displayStack` still under way is going to show. */
const loadingImage = new WeakMap<StackViewport, string>();

/** How the user left a viewport: the image shown and everything about how it is shown. */
interface KeptView {
  imageId: string;
  index: number;
  presentation: Types.ViewPresentation;
  voiRange?: Types.VOIRange;
  invert?: boolean;
}

/**
 * The view an `updateStack` under way will restore. Setting a stack resets
 * window, inversion and flips until it is restored, so an update that comes
 * meanwhile takes the view from here, not from the viewport.
 */
const keeping = new WeakMap<StackViewport, KeptView>();

/**
 * Viewports still on the image their stack was set at, as it was shown: until
 * the user moves, windows or presses on them, a grown series takes them to
 * its new start (a folder read in any order opens on its first slice).
 */
const followingStart = new WeakMap<StackViewport, KeptView>();

/** The user pressed on or scrolled the viewport: from now on a grown series keeps its image. */
export function stopFollowingStart(viewport: StackViewport): void {
  followingStart.delete(viewport);
}

function stillAtStart(viewport: StackViewport): boolean {
  const set = followingStart.get(viewport);
  if (!set) return false;
  const now = keptViewOf(viewport);
  const sameWindow = now.voiRange?.lower === set.voiRange?.lower && now.voiRange?.upper === set.voiRange?.upper;
  return now.imageId === set.imageId && sameWindow && now.invert === set.invert;
}

function keptViewOf(viewport: StackViewport): KeptView {
  const { voiRange, invert } = viewport.getProperties();
  return {
    imageId: viewport.getCurrentImageId(),
    index: viewport.getCurrentImageIdIndex(),
    presentation: viewport.getViewPresentation(),
    voiRange: voiRange ? { ...voiRange } : undefined,
    invert,
  };
}

/** Sets the stack at `index` and puts the kept view back; false when a later load took over meanwhile. */
async function restack(viewport: StackViewport, imageIds: string[], index: number, view: KeptView, load: number): Promise<boolean> {
  await viewport.setStack(imageIds, index);
  if ((latestLoad.get(viewport) ?? 0) !== load) return false;
  keepExact(viewport);
  viewport.setViewPresentation(view.presentation);
  viewport.setProperties({ ...(view.voiRange ? { voiRange: { ...view.voiRange } } : {}), ...(view.invert !== undefined ? { invert: view.invert } : {}) });
  viewport.render();
  return true;
}

/**
 * Decodes the whole stack into the cache ahead of the user. While its images
 * are still being downloaded, the decoding waits for the downloads to end
 * (it would take the page's thread from them); an image looked at meanwhile
 * loads on its own.
 */
const startStackPrefetch = (viewport: StackViewport, imageIds: string[]) => {
  if (imageIds.length <= 1) return;
  const downloading = imagingHooks().downloadsEnded?.(imageIds);
  if (!downloading) {
    startPrefetch(viewport.element);
    return;
  }
  const load = latestLoad.get(viewport);
  void downloading.then(() => {
    if (latestLoad.get(viewport) === load && displayedViewports.has(viewport)) startPrefetch(viewport.element);
  });
};

/**
 * Loads the image the stack starts at into the cache. The stack viewport
 * does not pass on a first image that fails to load; this does, and the
 * cache's own copy of the failure is taken care of here.
 */
export async function loadFirstImage(imageId: string): Promise<void> {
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
  return showStack(viewport, imageIds, start, start);
}

const clampIndex = (index: number, count: number) => Math.max(0, Math.min(Math.floor(index) || 0, count - 1));

/**
 * Shows the stack first at `first` (an image already on its way), and then,
 * unless a later load took over, at `start`.
 */
async function showStack(viewport: StackViewport, imageIds: string[], first: number, start: number): Promise<void> {
  const load = ++loads;
  latestLoad.set(viewport, load);
  keeping.delete(viewport);
  displayedViewports.delete(viewport);
  stopStackPrefetch(viewport);
  const index = clampIndex(first, imageIds.length);
  if (imageIds.length === 0) throw new Error('no images');
  loadingImage.set(viewport, imageIds[index]);
  try {
    await loadFirstImage(imageIds[index]);
    if (latestLoad.get(viewport) !== load) return;
    await viewport.setStack(imageIds, index);
  } finally {
    if (latestLoad.get(viewport) === load) loadingImage.delete(viewport);
  }
  if (latestLoad.get(viewport) !== load) return;
  keepExact(viewport);
  resizeKeepingViews();
  viewport.resetCamera();
  viewport.render();
  displayedViewports.add(viewport);
  followingStart.set(viewport, keptViewOf(viewport));
  const startIndex = clampIndex(start, imageIds.length);
  if (startIndex !== index) {
    const view = keptViewOf(viewport);
    keeping.set(viewport, view);
    try {
      if (!(await restack(viewport, imageIds, startIndex, view, load))) return;
    } finally {
      if (latestLoad.get(viewport) === load) keeping.delete(viewport);
    }
    if (followingStart.has(viewport)) followingStart.set(viewport, keptViewOf(viewport));
  }
  startStackPrefetch(viewport, imageIds);
}

/**
 * The same series with a new image list (more images came, or they were
 * sorted anew): a viewport the user has not touched since its stack was set
 * goes to `start`; otherwise it stays on the image it shows, wherever that now
 * is in the list (the nearest position when it is gone). Either way it keeps window,
 * inversion, rotation, flips, zoom and pan. While the stack's first image is
 * still loading there is nothing to keep yet: the load starts again on the
 * new list at the image it was going to show, then goes on to `start`.
 */
export async function updateStack(viewport: StackViewport, imageIds: string[], start = 0): Promise<void> {
  if (imageIds.length === 0) throw new Error('no images');
  if (!displayedViewports.has(viewport)) {
    const pending = loadingImage.get(viewport);
    const at = pending === undefined ? -1 : imageIds.indexOf(pending);
    return showStack(viewport, imageIds, at >= 0 ? at : start, start);
  }
  const shown = viewport.getImageIds();
  if (shown.length === imageIds.length && shown.every((id, i) => id === imageIds[i])) return;
  const follow = !keeping.has(viewport) ? stillAtStart(viewport) : followingStart.has(viewport);
  const view = keeping.get(viewport) ?? keptViewOf(viewport);
  const load = ++loads;
  latestLoad.set(viewport, load);
  keeping.set(viewport, view);
  stopStackPrefetch(viewport);
  const found = imageIds.indexOf(view.imageId);
  const kept = found >= 0 ? found : Math.max(0, Math.min(view.index, imageIds.length - 1));
  const index = follow ? Math.max(0, Math.min(Math.floor(start) || 0, imageIds.length - 1)) : kept;
  if (!follow) followingStart.delete(viewport);
  try {
    if (await restack(viewport, imageIds, index, view, load)) {
      if (follow) followingStart.set(viewport, keptViewOf(viewport));
      startStackPrefetch(viewport, imageIds);
    }
  } finally {
    if (latestLoad.get(viewport) === load) keeping.delete(viewport);
  }
}

/** Whether a `displayStack` or `updateStack` is still under way on the viewport. */
export function stackLoading(viewport: StackViewport): boolean {
  return loadingImage.has(viewport) || keeping.has(viewport);
}

/**
 * Sets the viewport's own image ids again at its current index (the pixels
 * behind them changed), keeping rotation, flips, zoom, pan, window and inversion.
 */
export async function reloadStack(viewport: StackViewport): Promise<void> {
  const view = keeping.get(viewport) ?? keptViewOf(viewport);
  await restack(viewport, viewport.getImageIds(), viewport.getCurrentImageIdIndex(), view, latestLoad.get(viewport) ?? 0);
}
