// Which images a time curve compares, and how its points are labelled:
// the frames of one file (timed by its frame time), the phases of one
// series, or the other series of the study that cover the ROI's place.

import { liveFrameOf } from '../dsa/ids';
import { baseImageId, frameIndexOf, isFrameId } from '../registry/imageIds';
import { dot3 } from '../tools/click/planes';
import type { Series, Study } from '../study/types';

type V3 = ArrayLike<number>;

export interface SlicePlane {
  /** Index of the image in the list the planes were made of. */
  index: number;
  normal: ArrayLike<number>;
  offset: number;
}

export interface CurveSource {
  label: string;
  imageId: string;
}

export interface CurveSources {
  title: string;
  sources: CurveSource[];
}

export interface SourceDeps {
  /** The planes of the largest group of parallel images of the list, in list order. */
  slicePlanes(imageIds: readonly string[]): readonly SlicePlane[];
  /** Frame Time (ms) of the file of an image, when it has one above 0. */
  frameTimeOf(imageId: string): number | undefined;
}

export const noPositionText = 'ภาพนี้ไม่มีข้อมูลตำแหน่ง: ทำ time curve ได้กับภาพหลาย frame หรือ CT/MR';
export const noOtherTimeText = 'ไม่พบภาพที่ตำแหน่งเดียวกันในช่วงเวลาอื่น (phase อื่น, frame อื่น)';

const phaseKey = /#r\d+$/;

/** Half the slice thickness (at least 1 mm) plus half a millimetre. */
export const curveTolerance = (thickness: number) => Math.max(Number(thickness) || 0, 1) / 2 + 0.5;

/**
 * The image of the list whose slice plane lies nearest the point (the first
 * of equals), when its plane is parallel to the normal (|cos| ≥ 0.99) and
 * within the tolerance.
 */
export function matchingSlice(
  imageIds: readonly string[],
  point: V3,
  normal: V3,
  tolerance: number,
  slicePlanes: SourceDeps['slicePlanes'],
): string | undefined {
  const planes = slicePlanes(imageIds);
  if (planes.length === 0 || Math.abs(dot3(planes[0].normal, normal)) < 0.99) return undefined;
  let best: SlicePlane | undefined;
  let bestDistance = Infinity;
  for (const plane of planes) {
    const distance = Math.abs(dot3(plane.normal, point) - plane.offset);
    if (distance < bestDistance) {
      best = plane;
      bestDistance = distance;
    }
  }
  return best && bestDistance <= tolerance ? imageIds[best.index] : undefined;
}

/**
 * The frames of the shown image's file, in series order. When the frames
 * carry plane positions that differ (an enhanced CT or MR file holds many
 * slices), only the frames at the ROI's place are time points of it.
 */
function frameSources(series: Series, imageId: string, centre: V3, deps: SourceDeps): CurveSources {
  const base = baseImageId(liveFrameOf(imageId));
  const frames = series.imageIds.filter((id) => baseImageId(liveFrameOf(id)) === base);
  let kept = frames;
  const planes = deps.slicePlanes(frames);
  if (planes.length > 0 && planes.some((p) => Math.abs(p.offset - planes[0].offset) > 1e-3)) {
    const tolerance = curveTolerance(series.thickness);
    const near = new Set(planes.filter((p) => Math.abs(dot3(p.normal, centre) - p.offset) <= tolerance).map((p) => p.index));
    kept = frames.filter((_, i) => near.has(i));
  }
  const frameTime = deps.frameTimeOf(imageId);
  const sources = kept.map((id) => {
    const k = frameIndexOf(liveFrameOf(id));
    return { imageId: id, label: frameTime ? `${((k * frameTime) / 1000).toFixed(1)} s` : String(k + 1) };
  });
  return { title: `${sources.length} frames`, sources };
}

/** The phases of the series, or the series of the study, at the ROI's place. */
function placeSources(series: Series, imageId: string, studies: readonly Study[], centre: V3, deps: SourceDeps): CurveSources | string {
  const planes = deps.slicePlanes(series.imageIds);
  if (planes.length === 0) return noPositionText;
  const normal = planes[0].normal;
  const study = studies.find((s) => s.series.some((x) => x.key === series.key));
  const tolerance = curveTolerance(series.thickness);
  const phase = phaseKey.exec(series.key);
  let candidates: Series[];
  let labelOf: (s: Series) => string;
  let title: (n: number) => string;
  if (phase) {
    const prefix = series.key.slice(0, phase.index) + '#r';
    candidates = (study?.series ?? []).filter((s) => s.key.startsWith(prefix));
    labelOf = (s) => s.description.split(' · ').pop() ?? s.description;
    title = (n) => `${n} ชุดใน series เดียวกัน`;
  } else {
    candidates = (study?.series ?? []).filter((s) => s.imageIds.length > 2 && !s.key.includes('#r'));
    labelOf = (s) => s.description || `Series ${s.number}`;
    title = (n) => `${n} series ที่ตำแหน่งเดียวกัน`;
  }
  const sources: CurveSource[] = [];
  for (const candidate of candidates) {
    const id = candidate.key === series.key ? imageId : matchingSlice(candidate.imageIds, centre, normal, tolerance, deps.slicePlanes);
    if (id) sources.push({ label: labelOf(candidate), imageId: id });
  }
  return { title: title(sources.length), sources };
}

/** The images a curve compares for the ROI centre on the shown image, or the message why there are none. */
export function curveSources(series: Series, imageId: string, studies: readonly Study[], centre: V3, deps: SourceDeps): CurveSources | string {
  const found = isFrameId(liveFrameOf(imageId)) ? frameSources(series, imageId, centre, deps) : placeSources(series, imageId, studies, centre, deps);
  if (typeof found === 'string') return found;
  return found.sources.length < 2 ? noOtherTimeText : found;
}
