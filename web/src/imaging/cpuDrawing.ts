// Drawing a stack viewport's image on the 2D canvas without WebGL, as WebGL
// draws it, from the same state: the image data the renderer holds (values,
// components, index-to-world placement), the viewport's window, VOI LUT
// function and inversion, its interpolation, and its camera through
// `worldToCanvas`. Like the renderer's texture, each canvas pixel samples
// the image's values at its centre (between the four nearest pixels for
// linear interpolation, the nearest one otherwise, clamped at the image's
// edges) and only then windows the value: a magnified edge looks as it does
// with WebGL. The camera keeps the image's rows and columns along the
// canvas's axes (turns of a quarter, flips, zoom, pan), so the sampling runs
// row by row. With a software rasterizer this costs a fraction of a WebGL
// frame; what it does not draw (display filters, colour maps, further actors
// such as a labelmap, a camera turned off the axes) stays with WebGL, see
// `drawsOnCpu`.

import { Enums } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { greyOf } from './greyCurve';
import type { GreyWindow } from './greyCurve';
import { axisMapping } from './sampling';
import type { AxisMapping } from './sampling';

type Viewport = Types.IStackViewport & { sWidth: number; sHeight: number };

interface Scalars {
  getData(): ArrayLike<number>;
  getNumberOfComponents(): number;
}

interface VtkImageData {
  getDimensions(): number[];
  getPointData(): { getScalars(): Scalars | null };
  getMTime(): number;
  indexToWorld(index: number[], out?: number[]): number[];
}

/** What a viewport's canvas was last drawn from: drawing it again would change nothing. */
const drawnFrom = new WeakMap<object, string>();

/** Something else drew on the viewport's canvas: the next drawing starts afresh. */
export function forgetDrawing(viewport: object): void {
  drawnFrom.delete(viewport);
}

function imageDataOf(viewport: Types.IStackViewport): VtkImageData | undefined {
  return viewport.getImageData()?.imageData as unknown as VtkImageData | undefined;
}

/** The camera's placement of the image on the canvas, in device pixels: index point (i, j) → origin + i·I + j·J. */
function placementOf(viewport: Types.IStackViewport, source: VtkImageData) {
  const ratio = window.devicePixelRatio || 1;
  const at = (i: number, j: number) => {
    const [x, y] = viewport.worldToCanvas(source.indexToWorld([i, j, 0]) as Types.Point3);
    return [x * ratio, y * ratio];
  };
  const [ox, oy] = at(0, 0);
  const [ix, iy] = at(1, 0);
  const [jx, jy] = at(0, 1);
  return { origin: [ox, oy], i: [ix - ox, iy - oy], j: [jx - ox, jy - oy] };
}

/** Whether the viewport holds what this drawing reproduces exactly (nothing at all included). */
export function drawsOnCpu(viewport: Types.IStackViewport): boolean {
  const actors = viewport.getActors().length;
  if (actors === 0) return true;
  if (actors !== 1) return false;
  const properties = viewport.getProperties();
  if ((properties.sharpening ?? 0) > 0 || (properties.smoothing ?? 0) > 0) return false;
  const colormap = properties.colormap as { name?: string } | undefined;
  if (colormap?.name !== undefined && colormap.name.toLowerCase() !== 'grayscale') return false;
  const source = imageDataOf(viewport);
  const components = source?.getPointData().getScalars()?.getNumberOfComponents();
  if (!source || (components !== 1 && components !== 3)) return false;
  const { i, j } = placementOf(viewport, source);
  return axisMapping(i, j) !== undefined;
}

function windowOf(viewport: Types.IStackViewport): GreyWindow | undefined {
  const { voiRange, VOILUTFunction, invert } = viewport.getProperties();
  if (!voiRange) return undefined;
  return {
    lower: voiRange.lower,
    upper: voiRange.upper,
    sigmoid: VOILUTFunction === Enums.VOILUTFunctionType.SAMPLED_SIGMOID,
    invert: invert === true,
  };
}

const opaque = 0xff000000;
const black = opaque >>> 0;

/**
 * The sampled values of one component along every canvas row that lies on
 * the image: `rows` maps canvas rows onto image lines, `columns` canvas
 * columns onto positions along a line. Each row's values (at `columns.first`
 * to `columns.end`) go to `take`, in a buffer reused for the next row.
 */
function sampleRows(
  data: ArrayLike<number>,
  components: number,
  component: number,
  rows: AxisMapping,
  columns: AxisMapping,
  width: number,
  take: (y: number, values: Float32Array) => void,
): void {
  let above = new Float32Array(width);
  let below = new Float32Array(width);
  const values = new Float32Array(width);
  let aboveLine = -1;
  let belowLine = -1;
  const fill = (line: number, into: Float32Array) => {
    const base = line * rows.stride;
    for (let x = columns.first; x < columns.end; x++) {
      const a = data[(base + columns.near[x] * columns.stride) * components + component];
      const b = data[(base + columns.far[x] * columns.stride) * components + component];
      into[x] = a + (b - a) * columns.weight[x];
    }
  };
  for (let y = rows.first; y < rows.end; y++) {
    const near = rows.near[y];
    const far = rows.far[y];
    if (near !== aboveLine) {
      if (near === belowLine) {
        [above, below] = [below, above];
        belowLine = -1;
      } else fill(near, above);
      aboveLine = near;
    }
    if (far !== belowLine) {
      fill(far, below);
      belowLine = far;
    }
    const f = rows.weight[y];
    for (let x = columns.first; x < columns.end; x++) values[x] = above[x] + (below[x] - above[x]) * f;
    take(y, values);
  }
}

/** Windows a row of grey values into opaque grey pixels (RGBA bytes read as little-endian words). */
function windowGreyRow(values: Float32Array, first: number, end: number, out: Uint32Array, at: number, w: GreyWindow): void {
  if (w.sigmoid) {
    for (let x = first; x < end; x++) {
      const g = greyOf(values[x], w);
      out[at + x] = opaque | (g << 16) | (g << 8) | g;
    }
    return;
  }
  const span = w.upper - w.lower;
  const scale = span > 0 ? 255 / span : 0;
  const lower = w.lower;
  const flip = w.invert ? 255 : 0;
  for (let x = first; x < end; x++) {
    let g = span > 0 ? (values[x] - lower) * scale : values[x] >= w.upper ? 255 : 0;
    g = g < 0 ? 0 : g > 255 ? 255 : g;
    const k = ((g + 0.5) | 0) ^ flip;
    out[at + x] = opaque | (k << 16) | (k << 8) | k;
  }
}

/**
 * Draws the viewport's image on its canvas (sized to the viewport's rendered
 * size, as the WebGL path sizes it).
 */
export function drawOnCpu(viewport: Viewport): void {
  const { canvas } = viewport;
  if (canvas.width !== viewport.sWidth || canvas.height !== viewport.sHeight) {
    canvas.width = viewport.sWidth;
    canvas.height = viewport.sHeight;
    canvas.style.aspectRatio = `${viewport.sWidth} / ${viewport.sHeight}`;
    drawnFrom.delete(viewport);
  }
  const context = canvas.getContext('2d')!;
  const source = viewport.getActors().length > 0 ? imageDataOf(viewport) : undefined;
  const w = windowOf(viewport);
  const scalars = source?.getPointData().getScalars();
  const placement = source ? placementOf(viewport, source) : undefined;
  const mapping = placement && axisMapping(placement.i, placement.j);
  if (!source || !w || !scalars || !placement || !mapping) {
    if (drawnFrom.get(viewport) === 'nothing') return;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    drawnFrom.set(viewport, 'nothing');
    return;
  }
  const nearest = viewport.getProperties().interpolationType === Enums.InterpolationType.NEAREST;
  const [columns, rows] = source.getDimensions();
  const key = [source.getMTime(), w.lower, w.upper, w.sigmoid, w.invert, nearest, canvas.width, canvas.height, ...placement.origin, ...placement.i, ...placement.j].join();
  if (drawnFrom.get(viewport) === key) return;

  const { width, height } = canvas;
  const sampled = mapping.sample(placement.origin, columns, rows, width, height, nearest);
  const pixels = context.createImageData(width, height);
  const out = new Uint32Array(pixels.data.buffer);
  out.fill(black);
  const data = scalars.getData();
  const { first, end } = sampled.columns;
  if (scalars.getNumberOfComponents() === 3) {
    // red, green and blue windowed alike, into bytes 0, 1 and 2 of each pixel
    for (let c = 0; c < 3; c++) {
      const shift = 8 * c;
      const keep = ~(0xff << shift);
      sampleRows(data, 3, c, sampled.rows, sampled.columns, width, (y, values) => {
        for (let x = first; x < end; x++) out[y * width + x] = (out[y * width + x] & keep) | (greyOf(values[x], w) << shift);
      });
    }
  } else {
    sampleRows(data, 1, 0, sampled.rows, sampled.columns, width, (y, values) => windowGreyRow(values, first, end, out, y * width, w));
  }
  context.putImageData(pixels, 0, 0);
  drawnFrom.set(viewport, key);
}
