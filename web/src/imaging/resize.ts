// Resizes the engine when the grid or the screen changes: at most once per
// animation frame, keeping each shown viewport's rotation and flips and its
// displayed scale (the image is centred again; pan is not kept). A fitted
// image is fitted to its new size; a zoomed one keeps the millimetres per
// screen pixel it had, so a drag that a resize interrupts goes on at the
// size the user sees. The zoom factor is not what is kept: it is relative
// to the fit of the canvas size at the last camera reset, and a resize (of
// this viewport or, through the engine, of another) changes that fit.

import type { Types } from '@cornerstonejs/core';
import { displayedViewports } from './displayed';
import { existingEngine } from './engine';
import type { StackViewport } from './engine';
import { setFlips } from '../viewport/viewOps';

let pending = false;

const zoomTolerance = 0.001;

interface NotedView {
  viewport: StackViewport;
  /** At zoom 1: fitted again after the resize. */
  fitted: boolean;
  /** World units (mm) per canvas pixel, vertically, as last laid out. */
  worldPerPixel: number;
  presentation: Types.ViewPresentation;
}

function noteView(viewport: StackViewport): NotedView {
  const { parallelScale = 0 } = viewport.getCamera();
  const height = viewport.sHeight || viewport.canvas.height || 1;
  return {
    viewport,
    fitted: Math.abs(viewport.getZoom() - 1) <= zoomTolerance,
    worldPerPixel: (2 * parallelScale) / height,
    presentation: viewport.getViewPresentation(),
  };
}

function restoreView({ viewport, fitted, worldPerPixel, presentation }: NotedView): void {
  viewport.resetCamera();
  setFlips(viewport, presentation.flipHorizontal ?? false, presentation.flipVertical ?? false);
  viewport.setViewPresentation({ rotation: presentation.rotation });
  if (!fitted && worldPerPixel > 0) viewport.setCamera({ parallelScale: (worldPerPixel * viewport.sHeight) / 2 });
  viewport.render();
}

/** Resizes the engine now; every shown stack viewport keeps its displayed scale (or its fit), rotation and flips. */
export function resizeKeepingScale(): void {
  const engine = existingEngine();
  if (!engine) return;
  const noted = engine
    .getViewports()
    .filter((viewport) => displayedViewports.has(viewport as StackViewport))
    .map((viewport) => noteView(viewport as StackViewport));
  engine.resize(true, true);
  noted.forEach(restoreView);
}

export function resizeViewports(): void {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    resizeKeepingScale();
  });
}
