// Zoom (by a factor, about a canvas point, one image pixel per device
// pixel) and pan of a stack viewport. The zoom always stays within 0.05 to
// 20.

import type { Types } from '@cornerstonejs/core';
import { viewerServices } from './viewerServices';

type Viewport = Types.IStackViewport;
type Point2 = Types.Point2;
type Point3 = Types.Point3;

export const minZoom = 0.05;
export const maxZoom = 20;

export function clampZoom(zoom: number): number {
  if (Number.isNaN(zoom)) return 1;
  return Math.min(maxZoom, Math.max(minZoom, zoom));
}

export function zoomBy(viewport: Viewport, factor: number): void {
  viewport.setZoom(clampZoom(viewport.getZoom() * factor));
  viewport.render();
}

export function zoomOneToOne(viewport: Viewport): void {
  const scale = viewerServices().displayScale(viewport);
  if (!(scale !== undefined && scale > 0 && Number.isFinite(scale))) return;
  viewport.setZoom(clampZoom(viewport.getZoom() / scale));
  viewport.render();
}

function moveCamera(viewport: Viewport, by: Point3): void {
  const { focalPoint, position } = viewport.getCamera();
  if (!focalPoint || !position) return;
  viewport.setCamera({
    focalPoint: [focalPoint[0] + by[0], focalPoint[1] + by[1], focalPoint[2] + by[2]],
    position: [position[0] + by[0], position[1] + by[1], position[2] + by[2]],
  });
}

function difference(a: Point3, b: Point3): Point3 {
  return [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
}

/** Zooms so that the point under the canvas point stays put. */
export function zoomAt(viewport: Viewport, factor: number, canvasPoint: Point2): void {
  const before = viewport.canvasToWorld(canvasPoint);
  viewport.setZoom(clampZoom(viewport.getZoom() * factor));
  const after = viewport.canvasToWorld(canvasPoint);
  moveCamera(viewport, difference(before, after));
  viewport.render();
}

/** Moves the image by (dx, dy) canvas pixels. */
export function panBy(viewport: Viewport, dx: number, dy: number): void {
  if (dx === 0 && dy === 0) return;
  moveCamera(viewport, difference(viewport.canvasToWorld([0, 0]), viewport.canvasToWorld([dx, dy])));
  viewport.render();
}
