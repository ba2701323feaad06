// The one-time imaging set-up of a page load: WebGL without antialiasing
// and with full-precision texture reads,
// the imaging core with one WebGL context, the 1 GiB image cache, the DICOM
// image loader's decode workers, the loaders of the page's own ids (`qmx:`)
// and of PACS images (`pacs:`), the tools library, the tools and the
// measurement listeners. A second call does nothing.

import { cache, imageLoader, init as initCore } from '@cornerstonejs/core';
import { init as initDicomImageLoader } from '@cornerstonejs/dicom-image-loader';
import { init as initTools } from '@cornerstonejs/tools';
import { ensureMetadataProviders, keepingMetadata } from '../registry/imaging';
import type { ImageLoadObject } from '../registry/imaging';
import { registerQmxImageLoader } from '../registry/qmxLoader';
import { switchOffAntialias } from './antialias';
import { raiseSamplerPrecision } from './shaderPrecision';
import { decodeWorkerCount, imageCacheBytes, webGlContexts } from './constants';
import { imagingHooks, startImagingHooks } from './imagingHooks';

export const pacsScheme = 'pacs';

let imagingReady = false;

export function isImagingReady(): boolean {
  return imagingReady;
}

/** The `pacs` loader: whatever the PACS download queue has put in place. */
function loadPacsImage(imageId: string, options: unknown): ImageLoadObject {
  const load = imagingHooks().loadPacsImage;
  if (!load) return { promise: Promise.reject(new Error(`no PACS loader for ${imageId}`)) };
  return load(imageId, options);
}

type Loader = Parameters<typeof imageLoader.registerImageLoader>[1];

export function initImaging(): void {
  if (imagingReady) return;
  switchOffAntialias();
  raiseSamplerPrecision();
  initCore({ rendering: { webGlContextCount: webGlContexts } } as Parameters<typeof initCore>[0]);
  ensureMetadataProviders();
  cache.setMaxCacheSize(imageCacheBytes);
  // The build emits the decode worker and the WebAssembly codecs as files of
  // the page, so they load from the page's own origin. The loader's set-up
  // empties the metadata store, which may already hold files registered
  // before the first image was shown.
  keepingMetadata(() =>
    initDicomImageLoader({
      maxWebWorkers: decodeWorkerCount(typeof navigator !== 'undefined' ? navigator.hardwareConcurrency : undefined),
    }),
  );
  registerQmxImageLoader();
  imageLoader.registerImageLoader(pacsScheme, loadPacsImage as unknown as Loader);
  initTools();
  startImagingHooks();
  imagingReady = true;
}
