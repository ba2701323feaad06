// What the corner text reads of an image and a viewport through the imaging
// library: naturalised metadata, the calibrated pixel spacing and its
// ultrasound regions, and the world point of an image pixel.

import { metaData } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { imaging } from '../registry/imaging';
import { baseImageId } from '../registry/imageIds';
import type { SpacingRecord } from './trust';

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

/** The imaging library's calibrated pixel spacing of an image, with the page's overrides. */
export function calibratedSpacingOf(imageId: string): SpacingRecord | undefined {
  return (metaData.get('calibratedPixelSpacing', imageId) as SpacingRecord | undefined) ?? undefined;
}

/** Whether the image's calibration has ultrasound regions. */
export function hasUsRegionsOf(imageId: string): boolean {
  const module = metaData.get('calibrationModule', imageId) as { sequenceOfUltrasoundRegions?: unknown[] } | undefined;
  return (module?.sequenceOfUltrasoundRegions?.length ?? 0) > 0;
}

/** The world point of image pixel (x, y), or undefined. */
export function worldOfPixel(viewport: Viewport, x: number, y: number): Types.Point3 | undefined {
  const imageData = viewport.getImageData?.()?.imageData as { indexToWorld?(p: number[]): number[] } | undefined;
  const world = imageData?.indexToWorld?.([x, y, 0]);
  if (!world || !Number.isFinite(world[0])) return undefined;
  return [world[0], world[1], world[2]];
}

/** Device pixels per image pixel, or undefined when it cannot be computed. */
export function displayScale(viewport: Viewport): number | undefined {
  if (!viewport.getCurrentImageId?.()) return undefined;
  const a = worldOfPixel(viewport, 0, 0);
  const b = worldOfPixel(viewport, 1, 0);
  if (!a || !b) return undefined;
  const ca = viewport.worldToCanvas(a);
  const cb = viewport.worldToCanvas(b);
  const ratio = typeof window !== 'undefined' && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  const scale = Math.hypot(cb[0] - ca[0], cb[1] - ca[1]) * ratio;
  return Number.isFinite(scale) && scale > 0 ? scale : undefined;
}
