// The image planes of a stack (largest group of parallel images, so a
// localizer among axial slices is left out), the slice nearest a point,
// and the segment where a plane cuts an image rectangle.

export interface SlicePlane {
  index: number;
  normal: [number, number, number];
  offset: number;
}

export interface PlaneSource {
  rowCosines?: ArrayLike<number> | null;
  columnCosines?: ArrayLike<number> | null;
  imagePositionPatient?: ArrayLike<number> | null;
}

type V3 = ArrayLike<number>;
const three = (v: V3 | null | undefined): v is V3 => !!v && v.length === 3 && Number.isFinite(v[0]) && Number.isFinite(v[1]) && Number.isFinite(v[2]);
export const dot3 = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
export const cross3 = (a: V3, b: V3): [number, number, number] => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];

const groupKey = (n: V3) => Array.from({ length: 3 }, (_, i) => Math.round(n[i] * 100) || 0).join(',');

/** The planes of the largest group of images with the same normal (to 0.01), in stack order. */
export function groupSlicePlanes(planes: ReadonlyArray<PlaneSource | undefined>): SlicePlane[] {
  const groups = new Map<string, SlicePlane[]>();
  planes.forEach((p, index) => {
    if (!p || !three(p.rowCosines) || !three(p.columnCosines) || !three(p.imagePositionPatient)) return;
    const normal = cross3(p.rowCosines, p.columnCosines);
    const key = groupKey(normal);
    const list = groups.get(key) ?? [];
    if (!groups.has(key)) groups.set(key, list);
    list.push({ index, normal, offset: dot3(normal, p.imagePositionPatient) });
  });
  let best: SlicePlane[] = [];
  for (const list of groups.values()) if (list.length > best.length) best = list;
  return best;
}

const hysteresis = 0.001;

/** The index of the plane nearest the point; the current one stays unless another is more than 0.001 closer. */
export function nearestPlaneIndex(planes: readonly SlicePlane[], point: V3, current: number): number | undefined {
  const distance = (p: SlicePlane) => Math.abs(dot3(p.normal, point) - p.offset);
  let best = planes.find((p) => p.index === current);
  let bestDistance = best ? distance(best) : Infinity;
  for (const p of planes) {
    const d = distance(p);
    if (d < bestDistance - hysteresis) {
      best = p;
      bestDistance = d;
    }
  }
  return best?.index;
}

/**
 * Where the plane (normal · x = offset) cuts the rectangle of an image given
 * by its corners in order (top-left, top-right, bottom-right, bottom-left):
 * the plane meets two opposite edge lines (left and right, or top and bottom
 * when the left edge is parallel to the plane), and the segment between
 * those points is clipped to the rectangle. Undefined when it misses.
 */
export function planeCutOfRectangle(corners: readonly V3[], normal: V3, offset: number): [number[], number[]] | undefined {
  if (corners.length < 4) return undefined;
  const [tl, tr, br, bl] = corners;
  const side = (p: V3) => dot3(normal, p) - offset;
  const along = (a: V3, b: V3) => side(b) - side(a);
  const parallel = (a: V3, b: V3) => {
    const len = Math.hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) || 1;
    return Math.abs(along(a, b)) / len < 1e-9;
  };
  // Edge lines a→b parametrised by s; the cut line runs from the first to the second.
  const [[a1, b1], [a2, b2]] = parallel(tl, bl) ? [[tl, tr], [bl, br]] : [[tl, bl], [tr, br]];
  if (parallel(a1, b1) || parallel(a2, b2)) return undefined;
  const s1 = -side(a1) / along(a1, b1);
  const s2 = -side(a2) / along(a2, b2);
  // The cut line meets the first edge line at s1 and the second at s2; its
  // points at fraction r across the image have the edge parameter s1 + r (s2 − s1).
  let r0 = 0;
  let r1 = 1;
  const clip = (sAt0: number, slope: number) => {
    // keep 0 ≤ sAt0 + slope r ≤ 1
    if (Math.abs(slope) < 1e-12) {
      if (sAt0 < -1e-9 || sAt0 > 1 + 1e-9) r1 = r0 - 1;
      return;
    }
    const ra = (0 - sAt0) / slope;
    const rb = (1 - sAt0) / slope;
    r0 = Math.max(r0, Math.min(ra, rb));
    r1 = Math.min(r1, Math.max(ra, rb));
  };
  clip(s1, s2 - s1);
  if (r1 < r0) return undefined;
  const point = (r: number) => {
    const s = s1 + r * (s2 - s1);
    const p = [a1[0] + s * (b1[0] - a1[0]), a1[1] + s * (b1[1] - a1[1]), a1[2] + s * (b1[2] - a1[2])];
    const q = [a2[0] + s * (b2[0] - a2[0]), a2[1] + s * (b2[1] - a2[1]), a2[2] + s * (b2[2] - a2[2])];
    return [p[0] + r * (q[0] - p[0]), p[1] + r * (q[1] - p[1]), p[2] + r * (q[2] - p[2])];
  };
  return [point(r0), point(r1)];
}
