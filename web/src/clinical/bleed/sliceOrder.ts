// The slices of a series in order along their normal, and the one slice
// spacing the volume is computed with.

import { cross3, dot3 } from '../../tools/click/planes';
import { refusals } from './bleedTexts';

export interface SlicePlaneInfo {
  rowCosines?: ArrayLike<number> | null;
  columnCosines?: ArrayLike<number> | null;
  imagePositionPatient?: ArrayLike<number> | null;
}

const isVec3 = (v: ArrayLike<number> | null | undefined): v is ArrayLike<number> =>
  !!v && v.length >= 3 && [0, 1, 2].every((i) => Number.isFinite(Number(v[i])));

export const hasPosition = (plane: SlicePlaneInfo | undefined) => isVec3(plane?.imagePositionPatient);

export interface SliceOrder {
  /** Display indices of the slices, sorted by position ascending. */
  order: number[];
  /** Position of each sorted slice along the normal, in mm. */
  positions: number[];
  /** Slice spacing D in mm (the median gap). */
  gap: number;
}

/**
 * Sorts the slices (planes in display order) by their position along the
 * first slice's normal and checks that the gaps are even: every gap within
 * 0.25 × D + 0.01 mm of the median gap D.
 */
export function orderSlices(planes: (SlicePlaneInfo | undefined)[]): SliceOrder | { message: string } {
  const first = planes[0];
  if (!isVec3(first?.rowCosines) || !isVec3(first?.columnCosines)) return { message: refusals.noPosition };
  const normal = cross3(first.rowCosines, first.columnCosines);
  const located: { index: number; position: number }[] = [];
  for (let index = 0; index < planes.length; index++) {
    const ipp = planes[index]?.imagePositionPatient;
    if (!isVec3(ipp)) return { message: refusals.noPosition };
    located.push({ index, position: dot3(normal, ipp) });
  }
  located.sort((a, b) => a.position - b.position);
  const gaps = located.slice(1).map((s, i) => Math.abs(s.position - located[i].position));
  const sorted = [...gaps].sort((a, b) => a - b);
  const gap = sorted[Math.floor(sorted.length / 2)] ?? 0;
  if (!(gap > 0) || gaps.some((g) => Math.abs(g - gap) > 0.25 * gap + 0.01)) return { message: refusals.unevenGaps };
  return { order: located.map((s) => s.index), positions: located.map((s) => s.position), gap };
}
