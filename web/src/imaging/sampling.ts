// Where each canvas pixel samples the image, when the camera keeps the
// image's rows and columns along the canvas's axes: each canvas column then
// reads one position along the image lines, each canvas row one line. The
// image's pixel (i, j) is the square of index points from (i − ½, j − ½) to
// (i + ½, j + ½), as the renderer's texture covers it; a canvas pixel
// samples at its centre, between the two nearest pixel centres of each axis
// (weight of the far one) or at the nearest, clamped at the image's edges.

export interface AxisMapping {
  /** Canvas positions first..end−1 lie on the image. */
  first: number;
  end: number;
  /** For each canvas position: the image position of the near and far sample, and the far one's weight. */
  near: Int32Array;
  far: Int32Array;
  weight: Float32Array;
  /** How far apart two image positions along this axis lie in the image data (in pixels). */
  stride: number;
}

export interface Sampled {
  rows: AxisMapping;
  columns: AxisMapping;
}

export interface Placement {
  sample(origin: number[], imageColumns: number, imageRows: number, width: number, height: number, nearest: boolean): Sampled;
}

/** Samples of one axis: canvas position p shows image position (p + ½ − offset) / scale. */
function axisSamples(offset: number, scale: number, count: number, size: number, stride: number, nearest: boolean): AxisMapping {
  const near = new Int32Array(size);
  const far = new Int32Array(size);
  const weight = new Float32Array(size);
  let first = size;
  let end = 0;
  for (let p = 0; p < size; p++) {
    const s = (p + 0.5 - offset) / scale;
    if (!(s >= -0.5 && s < count - 0.5)) continue;
    if (p < first) first = p;
    end = p + 1;
    if (nearest) {
      const k = Math.min(count - 1, Math.max(0, Math.floor(s + 0.5)));
      near[p] = k;
      far[p] = k;
      continue;
    }
    const k = Math.floor(s);
    near[p] = Math.max(0, k);
    far[p] = Math.min(count - 1, k + 1);
    weight[p] = near[p] === far[p] ? 0 : s - k;
  }
  return { first: Math.min(first, end), end, near, far, weight, stride };
}

const flat = (v: number, against: number) => Math.abs(v) <= 1e-6 * against;

/**
 * The sampling for a camera that places index point (i, j) at
 * origin + i·I + j·J on the canvas, or undefined when it turns the image off
 * the canvas's axes.
 */
export function axisMapping(I: number[], J: number[]): Placement | undefined {
  const size = Math.max(Math.abs(I[0]), Math.abs(I[1]), Math.abs(J[0]), Math.abs(J[1]));
  if (!(size > 0)) return undefined;
  if (flat(I[1], size) && flat(J[0], size) && !flat(I[0], size) && !flat(J[1], size)) {
    // image rows run along canvas rows
    return {
      sample: (origin, imageColumns, imageRows, width, height, nearest) => ({
        columns: axisSamples(origin[0], I[0], imageColumns, width, 1, nearest),
        rows: axisSamples(origin[1], J[1], imageRows, height, imageColumns, nearest),
      }),
    };
  }
  if (flat(I[0], size) && flat(J[1], size) && !flat(I[1], size) && !flat(J[0], size)) {
    // a quarter turn: image rows run down the canvas
    return {
      sample: (origin, imageColumns, imageRows, width, height, nearest) => ({
        columns: axisSamples(origin[0], J[0], imageRows, width, imageColumns, nearest),
        rows: axisSamples(origin[1], I[1], imageColumns, height, 1, nearest),
      }),
    };
  }
  return undefined;
}
