// The long axis and the widest perpendicular width of a grown region, in
// image indices, measured in millimetres so that non-square pixels count right.

import { isEdge } from './growRegion';

type P = [number, number];
export interface Axes {
  long: [P, P];
  cross: [P, P];
}

const sampleLimit = 1500;

export function regionAxes(region: Uint8Array, columns: number, rows: number, sx: number, sy: number): Axes {
  const edges: P[] = [];
  for (let y = 0; y < rows; y++) {
    for (let x = 0; x < columns; x++) {
      if (region[y * columns + x] && isEdge(region, columns, rows, x, y)) edges.push([x * sx, y * sy]);
    }
  }
  const k = Math.max(1, Math.ceil(edges.length / sampleLimit));
  const samples = edges.filter((_, i) => i % k === 0);
  let a: P = samples[0] ?? [0, 0];
  let b: P = a;
  let best = -1;
  for (let i = 0; i < samples.length; i++) {
    for (let j = i + 1; j < samples.length; j++) {
      const d = Math.hypot(samples[j][0] - samples[i][0], samples[j][1] - samples[i][1]);
      if (d > best) {
        best = d;
        a = samples[i];
        b = samples[j];
      }
    }
  }
  const length = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
  const u: P = [(b[0] - a[0]) / length, (b[1] - a[1]) / length];
  const n: P = [-u[1], u[0]];
  let from = Infinity;
  let to = -Infinity;
  for (const e of edges) {
    const off = (e[0] - a[0]) * n[0] + (e[1] - a[1]) * n[1];
    from = Math.min(from, off);
    to = Math.max(to, off);
  }
  if (!Number.isFinite(from)) from = to = 0;

  const insideAt = (s: number, t: number) => {
    const x = Math.round((a[0] + s * u[0] + t * n[0]) / sx);
    const y = Math.round((a[1] + s * u[1] + t * n[1]) / sy);
    return x >= 0 && y >= 0 && x < columns && y < rows && region[y * columns + x] === 1;
  };
  const h = 0.25 * Math.min(sx, sy);
  const g = 0.75 * Math.max(sx, sy);
  let run = { length: -1, at: length / 2, from, to };
  for (let s = 0; s <= length; s += 2 * h) {
    let start: number | undefined;
    for (let t = from - g; t <= to + g + h; t += h) {
      if (insideAt(s, t)) {
        if (start === undefined) start = t;
      } else if (start !== undefined) {
        const runLength = t - h - start;
        if (runLength > run.length) run = { length: runLength, at: s, from: start, to: t - h };
        start = undefined;
      }
    }
  }
  const e = 0.5 * Math.min(sx, sy);
  const toIndex = (p: P): P => [p[0] / sx, p[1] / sy];
  const along = (s: number, t: number): P => [a[0] + s * u[0] + t * n[0], a[1] + s * u[1] + t * n[1]];
  return {
    long: [toIndex(along(-e, 0)), toIndex(along(length + e, 0))],
    cross: [toIndex(along(run.at, run.from - h / 2)), toIndex(along(run.at, run.to + h / 2))],
  };
}
