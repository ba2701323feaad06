// The plane geometry of the page's own measurements: the foot of a
// perpendicular, the cardiothoracic ratio and the length and area of a
// polygon in calibrated units.

export type Vec3 = [number, number, number] | number[];

const sub = (a: Vec3, b: Vec3) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

/** Where the perpendicular from p meets the line a–b; t is 0 at a and 1 at b. */
export function footOfPerpendicular(a: Vec3, b: Vec3, p: Vec3): { t: number; foot: [number, number, number] } {
  const d = sub(b, a);
  const q = dot(d, d) || 1;
  const t = dot(sub(p, a), d) / q;
  return { t, foot: [a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]] };
}

/**
 * The heart width along the thorax line over the thorax width: the longer
 * of the two lines (the first when equal) is the thorax. Undefined without
 * four points or when the thorax line has no length.
 */
export function cardiothoracicRatio(points: Vec3[]): number | undefined {
  if (points.length !== 4) return undefined;
  const u = sub(points[1], points[0]);
  const w = sub(points[3], points[2]);
  const [thorax, heart] = Math.hypot(...w) > Math.hypot(...u) ? [w, u] : [u, w];
  const s = Math.hypot(...thorax);
  if (s === 0) return undefined;
  return Math.abs(dot(heart, thorax)) / s / s;
}

/**
 * Path length (perimeter when closed) and, when closed, area of a polygon
 * given in image indices; `scale` is the calibrated units per index step of
 * each axis' reciprocal (index difference / scale = units).
 */
export function shapeMeasures(
  points: ReadonlyArray<readonly [number, number]>,
  closed: boolean,
  scaleX: number,
  scaleY: number,
): { length: number; area?: number } {
  let length = 0;
  let signed = 0;
  const n = points.length;
  for (let i = 0; i < n; i++) {
    const a = points[i];
    const b = points[(i + 1) % n];
    signed += a[0] * b[1] - b[0] * a[1];
    if (i < n - 1 || closed) length += Math.hypot((b[0] - a[0]) / scaleX, (b[1] - a[1]) / scaleY);
  }
  return closed ? { length, area: Math.abs(signed) / 2 / (scaleX * scaleY) } : { length };
}
