// The image planes of a stack, cached briefly, and moving a viewport to the
// slice nearest a point.

import { metaData } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { groupSlicePlanes, nearestPlaneIndex } from './planes';
import type { PlaneSource, SlicePlane } from './planes';

type Viewport = Types.IStackViewport;

const cacheMs = 1500;
const cache = new WeakMap<readonly string[], { at: number; planes: SlicePlane[] }>();

/** The planes of the largest group of parallel images of the list (the same list object is cached for 1.5 s). */
export function slicePlanes(imageIds: readonly string[], now = Date.now()): SlicePlane[] {
  const hit = cache.get(imageIds);
  if (hit && now - hit.at < cacheMs) return hit.planes;
  const planes = groupSlicePlanes(imageIds.map((id) => metaData.get('imagePlaneModule', id) as PlaneSource | undefined));
  cache.set(imageIds, { at: now, planes });
  return planes;
}

export function nearestSlice(viewport: Viewport, point: number[]): number | undefined {
  return nearestPlaneIndex(slicePlanes(viewport.getImageIds()), point, viewport.getCurrentImageIdIndex());
}

export function jumpToPoint(viewport: Viewport, point: number[]): void {
  const index = nearestSlice(viewport, point);
  if (index !== undefined && index !== viewport.getCurrentImageIdIndex()) void viewport.setImageIdIndex(index);
}
