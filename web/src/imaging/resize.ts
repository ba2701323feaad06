// Resizes the engine when the grid or the screen changes: at most once per
// animation frame, keeping each shown viewport's zoom, rotation and flips
// (the image is centred again; pan is not kept).

import type { Types } from '@cornerstonejs/core';
import { displayedViewports } from './displayed';
import { existingEngine } from './engine';
import type { StackViewport } from './engine';
import { setFlips } from '../viewport/viewOps';

let pending = false;

const zoomTolerance = 0.001;

export function resizeViewports(): void {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    const engine = existingEngine();
    if (!engine) return;
    const noted: Array<{ viewport: StackViewport; zoom: number; presentation: Types.ViewPresentation }> = [];
    for (const viewport of engine.getViewports()) {
      const stack = viewport as StackViewport;
      if (!displayedViewports.has(stack)) continue;
      noted.push({ viewport: stack, zoom: stack.getZoom(), presentation: stack.getViewPresentation() });
    }
    engine.resize(true, true);
    for (const { viewport, zoom, presentation } of noted) {
      viewport.resetCamera();
      setFlips(viewport, presentation.flipHorizontal ?? false, presentation.flipVertical ?? false);
      viewport.setViewPresentation({ rotation: presentation.rotation });
      if (Math.abs(zoom - 1) > zoomTolerance) viewport.setZoom(zoom);
      viewport.render();
    }
  });
}
