// The bleed results of the viewports (at most one each) with what was drawn
// for them: the red overlay (a labelmap segmentation and its derived images)
// and the two annotations. Clearing a result removes all of it; removing
// either annotation clears the whole result.

import { cache, eventTarget } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { annotation as annotationApi, Enums, segmentation } from '@cornerstonejs/tools';

type Viewport = Types.IStackViewport;

export interface BleedResult {
  ml: number;
  abc2: number;
  slices: number;
  meanHu: number;
  /** Index, in the viewport's image ids, of the slice with most region pixels. */
  largest: number;
  vp: Viewport;
  /** Annotation UIDs of the drawn diameters and arrow. */
  lines: string[];
}

const results = new Map<string, BleedResult>();
/** Derived labelmap image ids per overlay segmentation id. */
const overlays = new Map<string, string[]>();

export const overlayIdOf = (viewport: Viewport) => `qmx-bleed-${viewport.id}`;

export function bleedResultOf(viewport: Viewport | undefined): BleedResult | undefined {
  return viewport ? results.get(viewport.id) : undefined;
}

export function storeBleedResult(viewport: Viewport, result: BleedResult): void {
  results.set(viewport.id, result);
}

export function rememberOverlay(segmentationId: string, derivedImageIds: string[]): void {
  overlays.set(segmentationId, derivedImageIds);
}

const quietly = (step: () => void) => {
  try {
    step();
  } catch {
    // a part already gone
  }
};

function removeOverlay(segmentationId: string, viewportId?: string): void {
  const derived = overlays.get(segmentationId);
  if (!derived) return;
  overlays.delete(segmentationId);
  if (viewportId) quietly(() => segmentation.removeSegmentationRepresentations(viewportId, { segmentationId }));
  quietly(() => segmentation.removeSegmentation(segmentationId));
  for (const imageId of derived) quietly(() => cache.removeImageLoadObject(imageId, { force: true }));
}

function removeLines(lines: string[]): void {
  for (const uid of lines) {
    if (annotationApi.state.getAnnotation(uid)) quietly(() => annotationApi.state.removeAnnotation(uid));
  }
}

export function clearBleed(viewport: Viewport): void {
  const result = results.get(viewport.id);
  results.delete(viewport.id);
  if (result) removeLines(result.lines);
  removeOverlay(overlayIdOf(viewport), viewport.id);
}

export function clearAllBleeds(): void {
  for (const id of [...overlays.keys()]) removeOverlay(id);
  const all = [...results.values()];
  results.clear();
  for (const result of all) removeLines(result.lines);
}

/** A removed annotation that belongs to a result clears that result; gives the stop. */
export function followRemovedLines(): () => void {
  const onRemoved = (e: Event) => {
    const uid = (e as CustomEvent<{ annotation?: { annotationUID?: string } }>).detail?.annotation?.annotationUID;
    if (!uid) return;
    for (const result of results.values()) {
      if (result.lines.includes(uid)) {
        clearBleed(result.vp);
        quietly(() => result.vp.render());
        return;
      }
    }
  };
  eventTarget.addEventListener(Enums.Events.ANNOTATION_REMOVED, onRemoved);
  return () => eventTarget.removeEventListener(Enums.Events.ANNOTATION_REMOVED, onRemoved);
}
