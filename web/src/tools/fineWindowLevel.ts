// The W/L drag tool, registered as `WindowLevel`: the library's drag step
// for the image's range, made finer for narrow windows, so that a brain
// window of 80 changes by a small step rather than the image's full range.

import { WindowLevelTool } from '@cornerstonejs/tools';
import { rangeToWindow, windowStep } from '../viewport/windowing';

/** The library's step when it gives none. */
export const defaultWindowMultiplier = 4;

/** The drag step: `windowStep` of the library's step and the current width, when a window is set. */
export function fineMultiplier(libraryStep: number | undefined, voiRange: { lower: number; upper: number } | undefined): number {
  const base = libraryStep || defaultWindowMultiplier;
  if (!voiRange) return base;
  return windowStep(base, rangeToWindow(voiRange).ww);
}

type Viewport = { getProperties?: () => { voiRange?: { lower: number; upper: number } } };

export class FineWindowLevelTool extends WindowLevelTool {
  static toolName = 'WindowLevel';

  _getMultiplierFromDynamicRange(viewport: unknown, volumeId: string | undefined): number {
    const base = super._getMultiplierFromDynamicRange(viewport as never, volumeId as never) as number | undefined;
    const voiRange = (viewport as Viewport).getProperties?.().voiRange;
    return fineMultiplier(base, voiRange);
  }
}
