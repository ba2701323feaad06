// The image loader of the page's own ids: the imaging library's load from
// naturalised metadata, with overlays burned in and only the VOI LUT
// functions the renderer draws correctly passed on. The engine set-up
// registers it for the `qmx` scheme (`registerQmxImageLoader`).

import { imageLoader } from '@cornerstonejs/core';
import { baseImageId, localScheme } from './imageIds';
import { imaging } from './imaging';
import type { ImageLoadObject } from './imaging';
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
    return image;
  });
  return { ...load, promise };
}

/** Registers the loader of `qmx:` ids with the imaging library. */
export function registerQmxImageLoader(): void {
  imageLoader.registerImageLoader(localScheme, loadWithVoiFix as unknown as Parameters<typeof imageLoader.registerImageLoader>[1]);
}
