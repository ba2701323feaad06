// Ending a measurement being drawn: before a tool change, a new series, a
// close; and, for the double click that maximizes a cell, removing the tiny
// measurement its clicks began.

import { annotation, cancelActiveManipulations } from '@cornerstonejs/tools';
import type { Types } from '@cornerstonejs/core';

type Viewport = Types.IStackViewport;

/** A measurement whose points all lie this close (canvas pixels) to its first is a click stub. */
export const clickStubPixels = 8;

/** Cancels any drawing or handle drag in progress on the viewport; gives the annotation it ended. */
export function cancelDrawing(viewport: Viewport): string | undefined {
  try {
    return cancelActiveManipulations(viewport.element) ?? undefined;
  } catch {
    return undefined; // a viewport whose element left the engine
  }
}

/** Whether every canvas point lies within the stub distance of the first. */
export function isClickStub(points: Types.Point2[]): boolean {
  if (points.length === 0) return false;
  const [x0, y0] = points[0];
  return points.every(([x, y]) => Math.hypot(x - x0, y - y0) <= clickStubPixels);
}

/** Cancels the drawing; when it leaves only a click stub, removes it and redraws. */
export function dropClickAnnotation(viewport: Viewport): void {
  const uid = cancelDrawing(viewport);
  if (!uid) return;
  const found = annotation.state.getAnnotation(uid);
  const worldPoints = (found?.data?.handles?.points ?? []) as Types.Point3[];
  if (!isClickStub(worldPoints.map((p) => viewport.worldToCanvas(p)))) return;
  annotation.selection.setAnnotationSelected(uid, false);
  annotation.state.removeAnnotation(uid);
  viewport.render();
}
