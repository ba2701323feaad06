// The image loader of the page's own ids: the imaging library's load from
// naturalised metadata, with overlays burned in, only the VOI LUT functions
// the renderer draws correctly passed on, and the file's window placed in
// the steps of the image's values. The engine set-up registers it for the
// `qmx` scheme (`registerQmxImageLoader`).

import { imageLoader, utilities as coreUtilities } from '@cornerstonejs/core';
import { valueStep, windowToRange } from '../imaging/linearWindow';
import { baseImageId, localScheme } from './imageIds';
import { imaging } from './imaging';
import type { DecodedImage, ImageLoadObject } from './imaging';
import { burnOverlays } from './overlays';

const passedVoiFunctions = new Set(['LINEAR', 'LINEAR_EXACT', 'SIGMOID']);

/** The file's VOI LUT Function when the renderer should use it, else undefined. */
export function voiFunctionOf(imageId: string): string | undefined {
  const value = imaging().naturalized(baseImageId(imageId))?.VOILUTFunction;
  const first = Array.isArray(value) ? value[0] : value;
  if (typeof first !== 'string') return undefined;
  const name = first.trim().toUpperCase();
  return passedVoiFunctions.has(name) ? name : undefined;
}

const first = (value: number | number[] | undefined) => (Array.isArray(value) ? value[0] : value);

/**
 * The engine turns the file's Window Center and Width into a range with
 * whole-number offsets; on an image scaled into other steps (a dose grid in
 * gray, a rescale slope other than 1) that range is not the one the window
 * reads back as, and a window narrower than 1 Gy turns over. Give the engine
 * the window that it turns into the range `windowToRange` gives in the
 * image's steps. A linear window only; the engine's own window over the
 * smallest to largest value already covers exactly those values.
 */
function windowInValueSteps(imageId: string, image: DecodedImage): void {
  const step = valueStep(image);
  if (step === 1 || (image.voiLUTFunction !== undefined && image.voiLUTFunction !== 'LINEAR')) return;
  const width = first(image.windowWidth);
  const center = first(image.windowCenter);
  if (!Number.isFinite(width) || !Number.isFinite(center) || !imaging().hasFileWindow(imageId)) return;
  const { lower, upper } = windowToRange(width!, center!, step);
  const engine = coreUtilities.windowLevel.toWindowLevel(lower, upper);
  image.windowWidth = engine.windowWidth;
  image.windowCenter = engine.windowCenter;
}

export function loadWithVoiFix(imageId: string, options?: unknown): ImageLoadObject {
  let load: ImageLoadObject;
  try {
    load = imaging().loadImage(imageId, options ?? {});
  } catch (error) {
    // A loader fails through its promise, never by throwing at the caller.
    return { promise: Promise.reject(error) };
  }
  const promise = load.promise.then((image) => {
    burnOverlays(imageId, image);
    image.voiLUTFunction = voiFunctionOf(imageId);
    windowInValueSteps(imageId, image);
    return image;
  });
  return { ...load, promise };
}

/** Registers the loader of `qmx:` ids with the imaging library. */
export function registerQmxImageLoader(): void {
  imageLoader.registerImageLoader(localScheme, loadWithVoiFix as unknown as Parameters<typeof imageLoader.registerImageLoader>[1]);
}
