// The orientation letters drawn onto an exported picture or video frame.

import type { Types } from '@cornerstonejs/core';
import { markersOf } from '../viewport/orientationMarkers';
import type { Markers } from '../viewport/orientationMarkers';

export const markerFont = (size: number) => `600 ${size}px -apple-system, "Helvetica Neue", "Segoe UI", sans-serif`;

export const markerFontSize = (width: number, height: number) => Math.max(14, Math.round(Math.min(width, height) / 30));

/** Draws the letters at the middle of each edge, outlined in black, filled in yellow. */
export function drawMarkers(context: CanvasRenderingContext2D, markers: Markers | undefined, width: number, height: number): void {
  if (!markers) return;
  const f = markerFontSize(width, height);
  context.save();
  context.font = markerFont(f);
  context.textAlign = 'center';
  context.textBaseline = 'middle';
  context.lineJoin = 'round';
  context.lineWidth = Math.max(2, f / 5);
  context.strokeStyle = 'rgba(0, 0, 0, 0.85)';
  context.fillStyle = '#ffe680';
  const places: [string, number, number][] = [
    [markers.top, width / 2, f],
    [markers.bottom, width / 2, height - f],
    [markers.left, f, height / 2],
    [markers.right, width - f, height / 2],
  ];
  for (const [text, x, y] of places) {
    if (!text) continue;
    context.strokeText(text, x, y);
    context.fillText(text, x, y);
  }
  context.restore();
}

export function drawOrientationMarkers(context: CanvasRenderingContext2D, viewport: Types.IViewport, width: number, height: number): void {
  drawMarkers(context, markersOf(viewport), width, height);
}
