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
// `drawsOnCpu`. A grey image under a linear window, nearly every frame of a
// scrolled stack, is drawn by the viewport's WebAssembly kernel (`GreyKernel`),
// which gives the pixels these loops give.

import { Enums } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { greyOf } from './greyCurve';
import type { GreyWindow } from './greyCurve';
import { GreyKernel } from './greyKernel';
import type { Rect } from './greyKernel';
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

/** Each viewport's pixels, kept from frame to frame while its canvas keeps its size. */
const pixelsOf = new WeakMap<object, ImageData>();

/**
 * Where the image lies in a viewport's kept pixels, which are black around
 * it and on the canvas as they are: the next frame puts only the pixels that
 * changed, and the web view repaints only them. A stack scrolled changes the
 * body and leaves the air around it as it was, and with it the corner text
 * over the air, which is then not painted again for every image.
 */
const imageRectOf = new WeakMap<object, Rect>();

/** Each viewport's kernel, which keeps its pixels where the engine runs it (null where it does not). */
const kernelOf = new WeakMap<object, GreyKernel | null>();

function kernelFor(viewport: object): GreyKernel | undefined {
  let kernel = kernelOf.get(viewport);
  if (kernel === undefined) {
    kernel = GreyKernel.create() ?? null;
    kernelOf.set(viewport, kernel);
  }
  return kernel ?? undefined;
}

function pixelsFor(viewport: object, kernel: GreyKernel | undefined, context: CanvasRenderingContext2D, width: number, height: number, valueBytes: number): ImageData {
  if (kernel) {
    if (kernel.reserve(width, height, valueBytes)) imageRectOf.delete(viewport);
    return kernel.imageData();
  }
  let pixels = pixelsOf.get(viewport);
  if (!pixels || pixels.width !== width || pixels.height !== height) {
    pixels = context.createImageData(width, height);
    pixelsOf.set(viewport, pixels);
    imageRectOf.delete(viewport);
  }
  return pixels;
}

/** Something else drew on the viewport's canvas: the next drawing starts afresh. */
export function forgetDrawing(viewport: object): void {
  drawnFrom.delete(viewport);
  imageRectOf.delete(viewport);
}

const isEmpty = (r: Rect) => r.x0 >= r.x1 || r.y0 >= r.y1;

function union(a: Rect, b: Rect): Rect {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return { x0: Math.min(a.x0, b.x0), x1: Math.max(a.x1, b.x1), y0: Math.min(a.y0, b.y0), y1: Math.max(a.y1, b.y1) };
}

/** Blackens what `before` covered outside `now` (a row of `width` words per canvas row). */
function clearOutside(out: Int32Array, width: number, before: Rect, now: Rect, black: number): void {
  for (let y = before.y0; y < before.y1; y++) {
    const at = y * width;
    if (y < now.y0 || y >= now.y1 || isEmpty(now)) {
      out.fill(black, at + before.x0, at + before.x1);
      continue;
    }
    if (before.x0 < now.x0) out.fill(black, at + before.x0, at + Math.min(before.x1, now.x0));
    if (before.x1 > now.x1) out.fill(black, at + Math.max(before.x0, now.x1), at + before.x1);
  }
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

/** An opaque grey pixel: RGBA bytes read as one little-endian word. */
const greyWord = (g: number) => (g * 0x010101) | -0x1000000;

/** Image line `base` sampled at canvas columns first..end−1 (between the two nearest values, `cs` apart). */
function sampleLine(into: Float32Array, data: ArrayLike<number>, base: number, columns: AxisMapping, cs: number): void {
  const cn = columns.near;
  const cf = columns.far;
  const cw = columns.weight;
  for (let x = columns.first; x < columns.end; x++) {
    const a = data[base + cn[x] * cs];
    into[x] = a + (data[base + cf[x] * cs] - a) * cw[x];
  }
}

/** The last column a `put…Row` function changed (the first is what it gives). */
let lastChanged = -1;

/**
 * Puts a canvas row of a grey image under a linear window: `f` of the way
 * from the samples `above` to those `below`, columns x0..x1−1, where `out`
 * does not hold that pixel already. Gives the first column changed or −1.
 */
function putLinearRow(out: Int32Array, at: number, above: Float32Array, below: Float32Array, f: number, scale: number, offset: number, flip: number, x0: number, x1: number): number {
  const g = 1 - f;
  let first = -1;
  for (let x = x0; x < x1; x++) {
    let k = (above[x] * g + below[x] * f) * scale + offset;
    k = k < 0 ? 0 : k > 255.5 ? 255.5 : k;
    const v = greyWord((k | 0) ^ flip);
    if (out[at + x] !== v) {
      out[at + x] = v;
      if (first < 0) first = x;
      lastChanged = x;
    }
  }
  return first;
}

/** As `putLinearRow`, through the grey curve of any window; a colour component (`shift` 0, 8, 16) goes into its byte. */
function putCurveRow(out: Int32Array, at: number, above: Float32Array, below: Float32Array, f: number, w: GreyWindow, grey: boolean, shift: number, x0: number, x1: number): number {
  const keep = ~(0xff << shift);
  let first = -1;
  for (let x = x0; x < x1; x++) {
    const level = greyOf(above[x] + (below[x] - above[x]) * f, w);
    const v = grey ? greyWord(level) : (out[at + x] & keep) | (level << shift);
    if (out[at + x] !== v) {
      out[at + x] = v;
      if (first < 0) first = x;
      lastChanged = x;
    }
  }
  return first;
}

/**
 * Samples one component of the image for every canvas pixel that lies on
 * the image and windows it: `rows` maps canvas rows onto image lines,
 * `columns` canvas columns onto positions along a line. A grey image fills
 * whole pixels; a colour component (`channel` 0, 1, 2) fills its byte. Only
 * pixels that change are written; gives the rectangle that holds them
 * (exported for its tests). The engine runs this for every frame: its
 * loops are small functions of their own, each compiled for its one kind of
 * work.
 */
export function sampleInto(
  out: Int32Array,
  width: number,
  data: ArrayLike<number>,
  components: number,
  channel: number,
  rows: AxisMapping,
  columns: AxisMapping,
  w: GreyWindow,
): Rect {
  const cs = columns.stride * components;
  const x0 = columns.first;
  const x1 = columns.end;
  const rs = rows.stride * components;
  let above = new Float32Array(width);
  let below = new Float32Array(width);
  let aboveLine = -1;
  let belowLine = -1;
  const span = w.upper - w.lower;
  // the common case written out; a sigmoid, a window of no width and colour go through the curve
  const linear = !w.sigmoid && components === 1 && span > 0;
  const scale = linear ? 255 / span : 0;
  const offset = 0.5 - w.lower * scale;
  const flip = w.invert ? 255 : 0;
  let cx0 = x1;
  let cx1 = x0;
  let cy0 = rows.end;
  let cy1 = rows.first;
  for (let y = rows.first; y < rows.end; y++) {
    const near = rows.near[y];
    const far = rows.far[y];
    if (near !== aboveLine) {
      if (near === belowLine) {
        const swap = above;
        above = below;
        below = swap;
        belowLine = -1;
      } else sampleLine(above, data, near * rs + channel, columns, cs);
      aboveLine = near;
    }
    if (far !== belowLine) {
      sampleLine(below, data, far * rs + channel, columns, cs);
      belowLine = far;
    }
    const f = rows.weight[y];
    const at = y * width;
    const first = linear
      ? putLinearRow(out, at, above, below, f, scale, offset, flip, x0, x1)
      : putCurveRow(out, at, above, below, f, w, components === 1, 8 * channel, x0, x1);
    if (first < 0) continue;
    if (first < cx0) cx0 = first;
    if (lastChanged + 1 > cx1) cx1 = lastChanged + 1;
    if (y < cy0) cy0 = y;
    cy1 = y + 1;
  }
  return { x0: cx0, x1: cx1, y0: cy0, y1: cy1 };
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
    imageRectOf.delete(viewport);
    drawnFrom.set(viewport, 'nothing');
    return;
  }
  const nearest = viewport.getProperties().interpolationType === Enums.InterpolationType.NEAREST;
  const [columns, rows] = source.getDimensions();
  const key = [source.getMTime(), w.lower, w.upper, w.sigmoid, w.invert, nearest, canvas.width, canvas.height, ...placement.origin, ...placement.i, ...placement.j].join();
  if (drawnFrom.get(viewport) === key) return;

  const { width, height } = canvas;
  const sampled = mapping.sample(placement.origin, columns, rows, width, height, nearest);
  const data = scalars.getData();
  const components = scalars.getNumberOfComponents();
  const valueBytes = ArrayBuffer.isView(data) ? data.byteLength : 0;
  const kernel = kernelFor(viewport);
  const pixels = pixelsFor(viewport, kernel, context, width, height, valueBytes);
  const out = new Int32Array(pixels.data.buffer, pixels.data.byteOffset, width * height);
  const black = greyWord(0);
  const now = { x0: sampled.columns.first, x1: sampled.columns.end, y0: sampled.rows.first, y1: sampled.rows.end };
  // a first frame puts everything; where the image was and no longer is turns black
  const before = imageRectOf.get(viewport);
  let changed: Rect = { x0: 0, x1: width, y0: 0, y1: height };
  if (!before) out.fill(black);
  else if (before.x0 !== now.x0 || before.x1 !== now.x1 || before.y0 !== now.y0 || before.y1 !== now.y1) {
    clearOutside(out, width, before, now, black);
    changed = before;
  } else changed = { x0: 0, x1: 0, y0: 0, y1: 0 };
  if (kernel?.draws(data, components, w, sampled.columns)) changed = union(changed, kernel.draw(data, sampled.rows, sampled.columns, w));
  // red, green and blue windowed alike, into bytes 0, 1 and 2 of each pixel
  else for (let channel = 0; channel < components; channel++) changed = union(changed, sampleInto(out, width, data, components, channel, sampled.rows, sampled.columns, w));
  if (!isEmpty(changed)) context.putImageData(pixels, 0, 0, changed.x0, changed.y0, changed.x1 - changed.x0, changed.y1 - changed.y0);
  imageRectOf.set(viewport, now);
  drawnFrom.set(viewport, key);
}
