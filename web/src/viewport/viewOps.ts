// Invert, rotate, flip and reset of a stack viewport: they change how the
// image is shown, never the image or its measurements.

import type { Types } from '@cornerstonejs/core';
import { applyFilter } from './filters';

type Viewport = Types.IStackViewport;

export function invertView(viewport: Viewport): void {
  viewport.setProperties({ invert: !viewport.getProperties().invert });
  viewport.render();
}

/** (rotation + degrees) mod 360, in 0 to 359. */
export function nextRotation(rotation: number, degrees: number): number {
  return (((rotation + degrees) % 360) + 360) % 360;
}

export function rotateView(viewport: Viewport, degrees: number): void {
  viewport.setViewPresentation({ rotation: nextRotation(viewport.getViewPresentation().rotation ?? 0, degrees) });
  viewport.render();
}

export function flipView(viewport: Viewport, direction: 'h' | 'v'): void {
  const { flipHorizontal, flipVertical } = viewport.getViewPresentation();
  viewport.setViewPresentation(direction === 'h' ? { flipHorizontal: !flipHorizontal } : { flipVertical: !flipVertical });
  viewport.render();
}

/**
 * Back to how the image first showed: no filter, its own window, inversion
 * and linear interpolation (an image shown inverted by default, such as
 * MONOCHROME1, stays inverted), no rotation or flip, fitted and centred.
 */
export function resetView(viewport: Viewport): void {
  applyFilter(viewport, 'none');
  viewport.resetProperties();
  if (viewport.getProperties().invert) viewport.setProperties({ invert: true });
  viewport.setViewPresentation({ rotation: 0, flipHorizontal: false, flipVertical: false });
  viewport.resetCamera();
  viewport.render();
}
