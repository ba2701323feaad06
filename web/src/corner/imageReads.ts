// What the corner text reads of an image and a viewport through the imaging
// library: naturalised metadata and the display scale.

import type { Types } from '@cornerstonejs/core';
import { imaging } from '../registry/imaging';
import { baseImageId } from '../registry/imageIds';
import { worldAtIndex } from '../tools/click/viewportImage';

type Viewport = Types.IStackViewport;

/** The naturalised DICOM metadata of an image (its base id), or undefined. */
export function metadataOf(imageId: string | undefined | null): Record<string, unknown> | undefined {
  if (!imageId) return undefined;
  try {
    return imaging().naturalized(baseImageId(imageId));
  } catch {
    return undefined;
  }
}

/** Device pixels per image pixel, or undefined when it cannot be computed. */
export function displayScale(viewport: Viewport): number | undefined {
  if (!viewport.getCurrentImageId?.()) return undefined;
  const a = worldAtIndex(viewport, [0, 0]) as Types.Point3 | undefined;
  const b = worldAtIndex(viewport, [1, 0]) as Types.Point3 | undefined;
  if (!a || !b) return undefined;
  const ca = viewport.worldToCanvas(a);
  const cb = viewport.worldToCanvas(b);
  const ratio = typeof window !== 'undefined' && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  const scale = Math.hypot(cb[0] - ca[0], cb[1] - ca[1]) * ratio;
  return Number.isFinite(scale) && scale > 0 ? scale : undefined;
}
