// The geometry of the time-curve chart (SVG user units): value range with a
// tenth of margin, three grid lines, one point per value, axis labels of
// every f-th point.

export const chartBox = { width: 380, height: 220, left: 46, right: 14, top: 14, bottom: 30 };

/** No decimals from 100 up (in magnitude), else one. */
export function formatCurveValue(value: number): string {
  return Math.abs(value) >= 100 ? value.toFixed(0) : value.toFixed(1);
}

/** Labels longer than 12 characters are cut to 11 and an ellipsis. */
export const shortLabel = (label: string) => ([...label].length > 12 ? [...label].slice(0, 11).join('') + '…' : label);

export interface ChartLayout {
  points: { x: number; y: number }[];
  grid: { y: number; value: number }[];
  axis: { index: number; x: number; anchor: 'start' | 'middle' | 'end' }[];
}

export function chartLayout(values: readonly number[]): ChartLayout {
  const { width, height, left, right, top: padTop, bottom: padBottom } = chartBox;
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  const a = hi - lo || 1;
  const top = hi + 0.1 * a;
  const bottom = lo - 0.1 * a;
  const n = values.length;
  const xOf = (k: number) => left + (k * (width - left - right)) / Math.max(1, n - 1);
  const yOf = (v: number) => padTop + ((top - v) * (height - padTop - padBottom)) / (top - bottom);
  const f = Math.ceil(n / 8);
  const axis: ChartLayout['axis'] = [];
  for (let k = 0; k < n; k += f) axis.push({ index: k, x: xOf(k), anchor: k === 0 ? 'start' : k === n - 1 ? 'end' : 'middle' });
  return {
    points: values.map((v, k) => ({ x: xOf(k), y: yOf(v) })),
    grid: [lo, (lo + hi) / 2, hi].map((value) => ({ value, y: yOf(value) })),
    axis,
  };
}
