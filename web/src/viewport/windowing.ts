// Window width and level (centre) of a stack viewport, read from and set as
// its VOI range in the steps of its current image's values (linearWindow):
// lower = wl − s/2 − (ww − s)/2, upper = wl − s/2 + (ww − s)/2, and back
// ww = |upper − lower| + s, wl = (lower + upper + s)/2, with s = 1 for
// images shown in whole numbers.
//
// A width below one step has no linear window (the range would turn over),
// so every width is taken as at least one step: what is set is what reads back.

import type { Types } from '@cornerstonejs/core';
import { rangeToWindow, valueStep, windowToRange } from '../imaging/linearWindow';
import type { ScaledImage, VoiRange, WindowValues } from '../imaging/linearWindow';

export { rangeToWindow, valueStep, windowToRange };
export type { VoiRange, WindowValues };

/** The part of a stack viewport that the window operations use; volume viewports have no current image. */
export type WindowViewport = Pick<Types.IStackViewport, 'getProperties' | 'setProperties' | 'render'> & {
  getCornerstoneImage?: () => ScaledImage | undefined;
};

/** One step of the values the viewport shows (1 without an image). */
export function viewportStep(viewport: WindowViewport): number {
  return valueStep(viewport.getCornerstoneImage?.());
}

export function setWindow(viewport: WindowViewport, ww: number, wl: number): void {
  if (!Number.isFinite(ww) || !Number.isFinite(wl)) return;
  viewport.setProperties({ voiRange: windowToRange(ww, wl, viewportStep(viewport)) });
  viewport.render();
}

export function currentWindow(viewport: WindowViewport | undefined): WindowValues | undefined {
  const range = viewport?.getProperties().voiRange;
  if (!viewport || !range || !Number.isFinite(range.lower) || !Number.isFinite(range.upper)) return undefined;
  return rangeToWindow(range, viewportStep(viewport));
}

/** The W/L sensitivity for a window of this width: min(m, max(width / 250, m × 0.05)). */
export function windowStep(multiplier: number, width: number): number {
  return Math.min(multiplier, Math.max(width / 250, multiplier * 0.05));
}
