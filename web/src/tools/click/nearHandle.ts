// Whether a press lands on a handle of an existing measurement, so that the
// click tools leave it to the measurement to be dragged.

import type { Types } from '@cornerstonejs/core';
import { annotation as annotationApi } from '@cornerstonejs/tools';

export const handleProximity = 8;

export function nearHandle(viewport: Types.IStackViewport, imageId: string, canvasPoint: [number, number]): boolean {
  for (const a of annotationApi.state.getAllAnnotations()) {
    if (a.metadata?.referencedImageId !== imageId) continue;
    for (const p of a.data?.handles?.points ?? []) {
      const c = viewport.worldToCanvas(p as Types.Point3);
      if (Math.hypot(c[0] - canvasPoint[0], c[1] - canvasPoint[1]) <= handleProximity) return true;
    }
  }
  return false;
}
