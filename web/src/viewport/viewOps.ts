// Invert, rotate, flip and reset of a stack viewport: they change how the
// image is shown, never the image or its measurements.

import { utilities as coreUtilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { keepExact } from '../imaging/exactSampling';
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

/**
 * Sets both flips. The camera takes flips as wanted states; the view
 * presentation only ever turns a flip on.
 */
export function setFlips(viewport: Viewport, flipHorizontal: boolean, flipVertical: boolean): void {
  viewport.setCamera({ flipHorizontal, flipVertical });
}

export function flipView(viewport: Viewport, direction: 'h' | 'v'): void {
  const { flipHorizontal = false, flipVertical = false } = viewport.getViewPresentation();
  if (direction === 'h') setFlips(viewport, !flipHorizontal, flipVertical);
  else setFlips(viewport, flipHorizontal, !flipVertical);
  viewport.render();
}

interface ColorFunction {
  getColor(x: number, rgb: number[]): void;
}

/**
 * Makes the drawn picture inverted when the properties say so. Resetting the
 * properties rebuilds the colour function upright while keeping the flag
 * set, and setting the flag again changes nothing, so the colour function
 * itself is turned when it is still upright.
 */
function showInverted(viewport: Viewport): void {
  const range = viewport.getProperties().voiRange;
  const actor = viewport.getDefaultActor?.()?.actor as { getProperty?(): { getRGBTransferFunction?(i: number): unknown } } | undefined;
  const colors = actor?.getProperty?.()?.getRGBTransferFunction?.(0) as ColorFunction | undefined;
  if (!range || !colors) return;
  const low = [0, 0, 0];
  const high = [0, 0, 0];
  colors.getColor(range.lower, low);
  colors.getColor(range.upper, high);
  if (low[0] < high[0]) coreUtilities.invertRgbTransferFunction(colors as never);
}

/**
 * Back to how the image first showed: no filter, its own window, inversion
 * and linear interpolation (nearest where only that draws exactly) (an image shown inverted by default, such as
 * MONOCHROME1, stays inverted), no rotation or flip, fitted and centred.
 */
export function resetView(viewport: Viewport): void {
  applyFilter(viewport, 'none');
  viewport.resetProperties();
  keepExact(viewport);
  if (viewport.getProperties().invert) showInverted(viewport);
  setFlips(viewport, false, false);
  viewport.setViewPresentation({ rotation: 0 });
  viewport.resetCamera();
  viewport.render();
}
