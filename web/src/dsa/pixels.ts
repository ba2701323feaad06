// The pixel work of subtraction: the live frame minus the shifted mask, and
// the search for the shift that leaves the least residue.

type Pixels = ArrayLike<number>;

/**
 * live(x, y) − mask(x − dx, y − dy) for every pixel, 0 where the shifted
 * mask has no pixel.
 */
export function subtractFrames(live: Pixels, mask: Pixels, width: number, height: number, dx: number, dy: number): Float32Array {
  const out = new Float32Array(width * height);
  for (let y = 0; y < height; y++) {
    const ys = y - dy;
    if (ys < 0 || ys >= height) continue;
    for (let x = 0; x < width; x++) {
      const xs = x - dx;
      if (xs < 0 || xs >= width) continue;
      out[y * width + x] = live[y * width + x] - mask[ys * width + xs];
    }
  }
  return out;
}

export function valueRange(values: Float32Array): { min: number; max: number } {
  let min = Infinity;
  let max = -Infinity;
  for (const v of values) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  return values.length ? { min, max } : { min: 0, max: 0 };
}

/** The display width of a subtraction: 1.6 × the largest magnitude (at least 1). */
export function subtractionWidth(min: number, max: number): number {
  return 1.6 * Math.max(Math.abs(min), Math.abs(max), 1);
}

/** Candidate shifts within the radius, the smallest first (ties in row order). */
function candidatesNearestFirst(radius: number): [number, number][] {
  const list: [number, number][] = [];
  for (let dy = -radius; dy <= radius; dy++) for (let dx = -radius; dx <= radius; dx++) list.push([dx, dy]);
  return list.sort((a, b) => a[0] * a[0] + a[1] * a[1] - (b[0] * b[0] + b[1] * b[1]));
}

/** max − min of the 3 × 3 neighbourhood of (x, y) inside the frame. */
function localRange(pixels: Pixels, width: number, height: number, x: number, y: number): number {
  let lo = Infinity;
  let hi = -Infinity;
  for (let j = Math.max(0, y - 1); j <= Math.min(height - 1, y + 1); j++) {
    for (let i = Math.max(0, x - 1); i <= Math.min(width - 1, x + 1); i++) {
      const v = pixels[j * width + i];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  return hi - lo;
}

const minimumTexturedSamples = 16;

/**
 * The sample points of the search: a sparse grid inside a border of the
 * radius, kept only where the live frame has texture. Flat areas (the
 * collimator's black border of angiography, burnt-out background) match at
 * every shift and would outvote the anatomy; a frame with too little
 * texture keeps every grid point.
 */
function samplePoints(live: Pixels, width: number, height: number, radius: number): number[] {
  const step = Math.max(1, Math.floor(Math.min(width, height) / 160));
  const points: number[] = [];
  const ranges: number[] = [];
  for (let i = radius; i < height - radius; i += step) {
    for (let j = radius; j < width - radius; j += step) {
      points.push(i * width + j);
      ranges.push(localRange(live, width, height, j, i));
    }
  }
  if (points.length === 0) return points;
  const sorted = [...ranges].sort((a, b) => a - b);
  const threshold = Math.max(Number.MIN_VALUE, sorted[Math.floor(sorted.length * 0.9)] / 4);
  const textured = points.filter((_, k) => ranges[k] >= threshold);
  return textured.length >= minimumTexturedSamples ? textured : points;
}

/**
 * The mask shift (dx, dy) within ±radius that best matches the live frame:
 * the cost of a shift is the median plus the 75th percentile of the
 * absolute differences over the sample points; shifts are tried from the
 * smallest outwards and only a strictly lower cost replaces the best, so a
 * tie keeps the smaller shift (no shift when nothing is better).
 */
export function registerShift(live: Pixels, mask: Pixels, width: number, height: number, radius = 6): { dx: number; dy: number } {
  const points = samplePoints(live, width, height, radius);
  let best = { dx: 0, dy: 0 };
  if (points.length === 0) return best;
  let bestCost = Infinity;
  const diffs = new Float64Array(points.length);
  for (const [dx, dy] of candidatesNearestFirst(radius)) {
    const offset = dy * width + dx;
    for (let k = 0; k < points.length; k++) diffs[k] = Math.abs(live[points[k]] - mask[points[k] - offset]);
    diffs.sort();
    const n = diffs.length;
    const cost = diffs[Math.floor(n * 0.5)] + diffs[Math.floor(n * 0.75)];
    if (cost < bestCost) {
      bestCost = cost;
      best = { dx, dy };
    }
  }
  return best;
}
