// The slice planes of a list of images: the largest group of images with
// the same normal (to 0.01) that carry a position, in list order.

import { metaData } from '@cornerstonejs/core';
import type { SlicePlane } from './sources';

type V3 = ArrayLike<number>;
interface PlaneSource {
  rowCosines?: V3 | null;
  columnCosines?: V3 | null;
  imagePositionPatient?: V3 | null;
}

const three = (v: V3 | null | undefined): v is V3 => !!v && v.length === 3 && [0, 1, 2].every((i) => Number.isFinite(v[i]));

export function slicePlanes(imageIds: readonly string[]): SlicePlane[] {
  const groups = new Map<string, SlicePlane[]>();
  imageIds.forEach((id, index) => {
    const p = metaData.get('imagePlaneModule', id) as PlaneSource | undefined;
    if (!p || !three(p.rowCosines) || !three(p.columnCosines) || !three(p.imagePositionPatient)) return;
    const r = p.rowCosines;
    const c = p.columnCosines;
    const normal = [r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]];
    const key = normal.map((v) => Math.round(v * 100) || 0).join(',');
    const offset = normal[0] * p.imagePositionPatient[0] + normal[1] * p.imagePositionPatient[1] + normal[2] * p.imagePositionPatient[2];
    const list = groups.get(key) ?? [];
    groups.set(key, [...list, { index, normal, offset }]);
  });
  let best: SlicePlane[] = [];
  for (const list of groups.values()) if (list.length > best.length) best = list;
  return best;
}
