// The series' own frame rate, from its current image: Recommended Display
// Frame Rate, else Cine Rate, else 1000 / Frame Time; 1 to 60 whole frames
// per second, 15 without any.

import type { Types } from '@cornerstonejs/core';
import { liveFrameOf } from '../dsa/ids';
import { baseImageId } from '../registry/imageIds';
import { imaging } from '../registry/imaging';

const positive = (value: unknown) => {
  const n = Number(Array.isArray(value) ? value[0] : value);
  return Number.isFinite(n) && n > 0 ? n : undefined;
};

export function rateOf(metadata: Record<string, unknown> | undefined): number {
  const frameTime = positive(metadata?.FrameTime);
  const rate = positive(metadata?.RecommendedDisplayFrameRate) ?? positive(metadata?.CineRate) ?? (frameTime ? 1000 / frameTime : undefined);
  return rate === undefined ? 15 : Math.round(Math.min(60, Math.max(1, rate)));
}

export function defaultCineRate(viewport: Types.IStackViewport): number {
  const shown = viewport.getCurrentImageId();
  // A subtraction plays at the rate of the file it was made from.
  const id = shown && liveFrameOf(shown);
  return rateOf(id ? imaging().naturalized(baseImageId(id)) : undefined);
}
