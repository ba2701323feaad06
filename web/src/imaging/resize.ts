// Resizes the engine when the grid or the screen changes: at most once per
// animation frame, keeping each resized viewport's zoom, rotation and flips
// (the image is centred again; pan is not kept). A viewport whose size did
// not change keeps its camera as it is, pan included.

import type { Types } from '@cornerstonejs/core';
import { displayedViewports } from './displayed';
import { existingEngine } from './engine';
import type { StackViewport } from './engine';
import { setFlips } from '../viewport/viewOps';

let pending = false;

const zoomTolerance = 0.001;

interface NotedView {
  viewport: StackViewport;
  zoom: number;
  presentation: Types.ViewPresentation;
}

/** The element size each viewport had at the engine's last resize. */
const resizedAt = new WeakMap<Types.IViewport, string>();

const sizeOf = (viewport: Types.IViewport) => `${viewport.element.clientWidth}x${viewport.element.clientHeight}`;

const noteView = (viewport: StackViewport): NotedView => ({
  viewport,
  zoom: viewport.getZoom(),
  presentation: viewport.getViewPresentation(),
});

function restoreView({ viewport, zoom, presentation }: NotedView): void {
  viewport.resetCamera();
  setFlips(viewport, presentation.flipHorizontal ?? false, presentation.flipVertical ?? false);
  viewport.setViewPresentation({ rotation: presentation.rotation });
  if (Math.abs(zoom - 1) > zoomTolerance) viewport.setZoom(zoom);
  viewport.render();
}

/** Resizes the engine now; every resized stack viewport keeps its zoom, rotation and flips. */
export function resizeKeepingViews(): void {
  const engine = existingEngine();
  if (!engine) return;
  const viewports = engine.getViewports();
  const noted = viewports
    .filter((viewport) => displayedViewports.has(viewport as StackViewport) && resizedAt.get(viewport) !== sizeOf(viewport))
    .map((viewport) => noteView(viewport as StackViewport));
  engine.resize(true, true);
  for (const viewport of viewports) resizedAt.set(viewport, sizeOf(viewport));
  noted.forEach(restoreView);
}

export function resizeViewports(): void {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    resizeKeepingViews();
  });
}
