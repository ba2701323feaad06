// The time-intensity curve of the elliptical ROI drawn on a viewport's
// image: the ROI's mean on every image the curve compares.

import { annotation } from '@cornerstonejs/tools';
import type { Types } from '@cornerstonejs/core';
import type { Series, Study } from '../study/types';
import { roiMean } from './roiMean';
import { curveSources } from './sources';
import type { SourceDeps } from './sources';

type V3 = ArrayLike<number>;

export interface TimeCurve {
  title: string;
  unit: string;
  points: { label: string; value: number }[];
  /** The series the curve was made from (it closes with it). */
  seriesKey: string;
}

export const noImageText = 'ไม่มีภาพ';
export const drawRoiText = 'วาด ROI (วงรี) บนภาพนี้ก่อน แล้วกด Time curve';
export const unreadableText = 'อ่านค่าในภาพช่วงเวลาอื่นไม่ได้';

export interface CurveDeps extends SourceDeps {
  /** The mean inside the ROI on one image (the default loads it through the cache). */
  roiMean?(imageId: string, points: readonly V3[]): Promise<number | undefined>;
}

interface RoiAnnotation {
  annotationUID?: string;
  metadata?: { referencedImageId?: string };
  data?: { handles?: { points?: V3[] } };
}

/** The handle points of the selected elliptical ROI on the image, else of the last one drawn there. */
export function roiOnImage(element: HTMLDivElement, imageId: string): V3[] | undefined {
  const all = (annotation.state.getAnnotations('EllipticalROI', element) ?? []) as RoiAnnotation[];
  const onImage = all.filter((a) => a.metadata?.referencedImageId === imageId);
  const chosen = onImage.find((a) => a.annotationUID && annotation.selection.isAnnotationSelected(a.annotationUID)) ?? onImage.at(-1);
  return chosen?.data?.handles?.points;
}

const centreOf = (points: readonly V3[]): number[] =>
  [0, 1, 2].map((axis) => points.reduce((sum, p) => sum + p[axis], 0) / points.length);

export async function computeTimeCurve(viewport: Types.IStackViewport, series: Series, studies: readonly Study[], deps: CurveDeps): Promise<TimeCurve | string> {
  const imageId = viewport.getCurrentImageId();
  if (!imageId) return noImageText;
  const points = roiOnImage(viewport.element, imageId);
  if (!points || points.length < 4) return drawRoiText;
  const unit = series.modality === 'CT' ? 'HU' : '';
  const found = curveSources(series, imageId, studies, centreOf(points), deps);
  if (typeof found === 'string') return found;
  const mean = deps.roiMean ?? roiMean;
  const values: { label: string; value: number }[] = [];
  for (const source of found.sources) {
    try {
      const value = await mean(source.imageId, points);
      if (value !== undefined && Number.isFinite(value)) values.push({ label: source.label, value });
    } catch {
      // an image that cannot be loaded only loses its point
    }
  }
  if (values.length < 2) return unreadableText;
  return { title: found.title, unit, points: values, seriesKey: series.key };
}
