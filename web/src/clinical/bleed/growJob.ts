// One bleed measurement's work on pixels, as the grow worker runs it: the
// clicked slice's images, the pixel to grow from, and the region through the
// series. The slices' pixels are asked for one at a time (the page loads
// them); what comes back is the region with its masks, or a refusal text.

import { regionAxes } from '../../tools/click/regionAxes';
import { refusals } from './bleedTexts';
import { growRegion, sliceImage, startingPixel } from './grow';
import type { BleedRegion, GrowRequest, SliceImage } from './grow';
import { hounsfield } from './masks';

/** The series' geometry as the growing takes it, with the click in place of the seed found from it. */
export type GrowJob = Omit<GrowRequest, 'seed' | 'slice' | 'axes'> & {
  /** The clicked pixel, rounded. */
  click: [number, number];
  /** Radius of the opening square, in pixels. */
  radius: number;
};

/** A slice's stored pixels and the rescale that makes them Hounsfield units; none when the slice cannot be used. */
export interface SlicePixels {
  pixels: ArrayLike<number>;
  slope: number;
  intercept: number;
}

export type GrowAnswer = { seed: [number, number]; region: BleedRegion } | { message: string };

export async function runGrowJob(job: GrowJob, pixelsOf: (slice: number) => Promise<SlicePixels | undefined>): Promise<GrowAnswer> {
  const { columns, rows } = job;
  const slices = new Map<number, SliceImage | undefined>();
  const sliceAt = async (s: number) => {
    if (!slices.has(s)) {
      const given = await pixelsOf(s);
      const made = given && sliceImage(hounsfield(given.pixels, given.slope, given.intercept), columns, rows, job.radius);
      // only the clicked slice's mean is read again (for the click itself)
      if (made && s !== job.start) made.smoothed = undefined;
      slices.set(s, made);
    }
    return slices.get(s);
  };
  const clicked = await sliceAt(job.start);
  if (!clicked) return { message: refusals.sizeMismatch };
  const seed = startingPixel(clicked, columns, rows, job.click[0], job.click[1]);
  if ('message' in seed) return seed;
  const region = await growRegion({ ...job, seed, slice: sliceAt, axes: regionAxes });
  if ('message' in region) return region;
  return { seed, region };
}
