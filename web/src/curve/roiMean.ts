// The mean value inside an elliptical region of one image. The region's
// points are converted with the image data's own world-to-index transform
// (pixel centres at whole indices, the column spacing along the rows), so
// the mean is that of the pixels the ellipse covers on screen, also on
// non-square pixels.

import { imageLoader, utilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';

type V3 = ArrayLike<number>;

/** Where an image lies: its first pixel's centre, its row and column directions, and the spacing along each. */
export interface ImageGeometry {
  origin: V3;
  /** Row direction, column direction, normal (9 numbers). */
  direction: ArrayLike<number>;
  /** Spacing between columns (x) and between rows (y). */
  spacing: V3;
}

/** A world point as (column, row) index coordinates of the image; undefined when it is not a finite point. */
export function worldToIndex(g: ImageGeometry, point: V3): [number, number] | undefined {
  const d = [point[0] - g.origin[0], point[1] - g.origin[1], point[2] - g.origin[2]];
  const x = (d[0] * g.direction[0] + d[1] * g.direction[1] + d[2] * g.direction[2]) / g.spacing[0];
  const y = (d[0] * g.direction[3] + d[1] * g.direction[4] + d[2] * g.direction[5]) / g.spacing[1];
  return Number.isFinite(x) && Number.isFinite(y) ? [x, y] : undefined;
}

/**
 * The mean of the stored values of the pixels whose centres lie inside the
 * ellipse spanned by the index points (their bounding box); undefined when
 * no pixel lies inside.
 */
export function meanInEllipse(pixels: ArrayLike<number>, columns: number, rows: number, points: readonly [number, number][]): number | undefined {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const cx = (Math.min(...xs) + Math.max(...xs)) / 2;
  const cy = (Math.min(...ys) + Math.max(...ys)) / 2;
  const rx = Math.max(0.5, (Math.max(...xs) - Math.min(...xs)) / 2);
  const ry = Math.max(0.5, (Math.max(...ys) - Math.min(...ys)) / 2);
  let sum = 0;
  let count = 0;
  for (let y = Math.max(0, Math.floor(cy - ry)); y <= Math.min(rows - 1, Math.ceil(cy + ry)); y++) {
    for (let x = Math.max(0, Math.floor(cx - rx)); x <= Math.min(columns - 1, Math.ceil(cx + rx)); x++) {
      if (((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1) {
        sum += pixels[y * columns + x];
        count++;
      }
    }
  }
  return count ? sum / count : undefined;
}

/** The stored-to-real value mapping still to apply: none when the loader already applied the rescale. */
export function pendingRescale(image: Pick<Types.IImage, 'slope' | 'intercept' | 'preScale'>): { slope: number; intercept: number } {
  if (image.preScale?.scaled) return { slope: 1, intercept: 0 };
  return { slope: Number.isFinite(image.slope) ? image.slope : 1, intercept: Number.isFinite(image.intercept) ? image.intercept : 0 };
}

/** The mean real value inside the ROI on one image; undefined for a colour image or a region off the image. */
export async function roiMean(imageId: string, roiPoints: readonly V3[]): Promise<number | undefined> {
  const image = await imageLoader.loadAndCacheImage(imageId);
  if (image.color || image.numberOfComponents > 1) return undefined;
  const geometry = utilities.getImageDataMetadata(image) as unknown as ImageGeometry;
  const points: [number, number][] = [];
  for (const p of roiPoints) {
    const index = worldToIndex(geometry, p);
    if (!index) return undefined;
    points.push(index);
  }
  const mean = meanInEllipse(image.getPixelData(), image.columns, image.rows, points);
  if (mean === undefined) return undefined;
  const { slope, intercept } = pendingRescale(image);
  return mean * slope + intercept;
}
