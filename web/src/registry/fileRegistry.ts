// The image registry: the bytes of every registered image, its overlay
// planes and its character set, and forgetting them again.

import { clearImageCharsets } from '../dicom/dicomText';
import { baseImageId } from './imageIds';
import { imaging } from './imaging';
import { clearOverlays, dropOverlayPlanes } from './overlays';
import { dropAllOriginals, dropOriginal } from './originals';
import { registryHooks } from './registryHooks';

export { localScheme, nextLocalId, baseImageId } from './imageIds';
export { splitOriginal, keepOriginal, hasOriginal, originalBytes, changedPixelsMessage } from './originals';
export type { SplitOriginal, OriginalEntry } from './originals';
export { isReport } from './records';
export type { ImageRecord, ReportRecord, SrLine } from './records';

/** Forgets a set of images (a closed study, an abandoned PACS load). */
export function forgetImages(imageIds: string[]): void {
  const baseIds = new Set(imageIds.map(baseImageId));
  for (const baseId of baseIds) {
    dropOriginal(baseId);
    dropOverlayPlanes(baseId);
  }
  const library = imaging();
  for (const imageId of imageIds) {
    try {
      if (library.hasImageLoadObject(imageId)) library.removeImage(imageId);
    } catch {
      // The image cache may already have let it go.
    }
  }
  library.forgetMetadata(baseIds);
  registryHooks().forgetMeasurementLinks([...baseIds]);
}

/** Forgets everything (Close All). The id counter keeps counting. */
export function clearImages(): void {
  dropAllOriginals();
  clearOverlays();
  const library = imaging();
  library.purgeImageCache();
  library.clearMetadata();
  clearImageCharsets();
  registryHooks().clearMeasurementLinks();
}
