// Window width and level (centre) of a stack viewport, as the linear
// window of its VOI range: lower = wl − 0.5 − (ww − 1)/2,
// upper = wl − 0.5 + (ww − 1)/2; and back: ww = |upper − lower| + 1,
// wl = (lower + upper + 1)/2.
//
// A width below 1 has no linear window (the range would turn over), so
// every width is taken as at least 1: what is set is what reads back.

import type { Types } from '@cornerstonejs/core';

export interface WindowValues {
  ww: number;
  wl: number;
}

export interface VoiRange {
  lower: number;
  upper: number;
}

export const minWindowWidth = 1;

export function windowToRange(ww: number, wl: number): VoiRange {
  const width = Math.max(minWindowWidth, ww);
  return { lower: wl - 0.5 - (width - 1) / 2, upper: wl - 0.5 + (width - 1) / 2 };
}

export function rangeToWindow({ lower, upper }: VoiRange): WindowValues {
  return { ww: Math.abs(upper - lower) + 1, wl: (lower + upper + 1) / 2 };
}

/** The part of a stack viewport that the window operations use. */
export type WindowViewport = Pick<Types.IStackViewport, 'getProperties' | 'setProperties' | 'render'>;

export function setWindow(viewport: WindowViewport, ww: number, wl: number): void {
  if (!Number.isFinite(ww) || !Number.isFinite(wl)) return;
  viewport.setProperties({ voiRange: windowToRange(ww, wl) });
  viewport.render();
}

export function currentWindow(viewport: WindowViewport | undefined): WindowValues | undefined {
  const range = viewport?.getProperties().voiRange;
  if (!range || !Number.isFinite(range.lower) || !Number.isFinite(range.upper)) return undefined;
  return rangeToWindow(range);
}

/** The W/L sensitivity for a window of this width: min(m, max(width / 250, m × 0.05)). */
export function windowStep(multiplier: number, width: number): number {
  return Math.min(multiplier, Math.max(width / 250, multiplier * 0.05));
}
