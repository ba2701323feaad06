// The image planes of a stack: the largest group of parallel images (a
// localizer among axial slices is left out), each with its index, normal
// and offset along the normal. Cached per image-id list for 1.5 s.

import { metaData } from '@cornerstonejs/core';
import type { SlicePlane } from './linkSync';

export const planesCacheMs = 1500;

interface PlaneSource {
  rowCosines?: ArrayLike<number> | null;
  columnCosines?: ArrayLike<number> | null;
  imagePositionPatient?: ArrayLike<number> | null;
}

const three = (v: ArrayLike<number> | null | undefined): v is ArrayLike<number> =>
  !!v && v.length === 3 && Number.isFinite(v[0]) && Number.isFinite(v[1]) && Number.isFinite(v[2]);

/** The planes of the largest group of images with the same normal (each component to 0.01), in stack order. */
export function groupPlanes(sources: ReadonlyArray<PlaneSource | undefined>): SlicePlane[] {
  const groups = new Map<string, SlicePlane[]>();
  sources.forEach((p, index) => {
    if (!p || !three(p.rowCosines) || !three(p.columnCosines) || !three(p.imagePositionPatient)) return;
    const r = p.rowCosines;
    const c = p.columnCosines;
    const x = p.imagePositionPatient;
    const normal = [r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]];
    const key = normal.map((n) => Math.round(n * 100) || 0).join(',');
    const list = groups.get(key) ?? [];
    if (list.length === 0) groups.set(key, list);
    list.push({ index, normal, offset: normal[0] * x[0] + normal[1] * x[1] + normal[2] * x[2] });
  });
  let best: SlicePlane[] = [];
  for (const list of groups.values()) if (list.length > best.length) best = list;
  return best;
}

let cached: { imageIds: readonly string[]; at: number; planes: SlicePlane[] } | undefined;

export function slicePlanes(imageIds: readonly string[]): SlicePlane[] {
  const now = Date.now();
  if (cached && cached.imageIds === imageIds && now - cached.at < planesCacheMs) return cached.planes;
  const planes = groupPlanes(imageIds.map((id) => metaData.get('imagePlaneModule', id) as PlaneSource | undefined));
  cached = { imageIds, at: now, planes };
  return planes;
}
