// Drawing a stack viewport's image on the 2D canvas without WebGL, from the
// same state the WebGL path draws from: the image data the renderer holds
// (values, components, index-to-world placement), the viewport's window,
// VOI LUT function and inversion, its interpolation, and its camera through
// `worldToCanvas`. The image is windowed at its own size into an 8-bit
// picture (kept until the image or the window changes), which the canvas
// then draws through the camera's affine transform, smoothed for linear
// interpolation and by nearest pixel otherwise. With a software rasterizer
// this costs a fraction of a WebGL frame; what it does not draw (display
// filters, colour maps, further actors such as a labelmap) stays with WebGL,
// see `drawsOnCpu`.

import { Enums } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { greyOf, greyTable } from './greyCurve';
import type { GreyWindow } from './greyCurve';

type Viewport = Types.IStackViewport;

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

/** The 8-bit picture of a viewport's image and what it was made from. */
interface Picture {
  canvas: HTMLCanvasElement;
  pixels: ImageData;
  source?: VtkImageData;
  sourceTime: number;
  key: string;
}

const pictures = new WeakMap<Viewport, Picture>();

/** Whether the viewport holds what this drawing reproduces exactly (nothing at all included). */
export function drawsOnCpu(viewport: Viewport): boolean {
  const actors = viewport.getActors().length;
  if (actors === 0) return true;
  if (actors !== 1) return false;
  const properties = viewport.getProperties();
  if ((properties.sharpening ?? 0) > 0 || (properties.smoothing ?? 0) > 0) return false;
  const colormap = properties.colormap as { name?: string } | undefined;
  if (colormap?.name !== undefined && colormap.name.toLowerCase() !== 'grayscale') return false;
  const scalars = imageDataOf(viewport)?.getPointData().getScalars();
  const components = scalars?.getNumberOfComponents();
  return components === 1 || components === 3;
}

function imageDataOf(viewport: Viewport): VtkImageData | undefined {
  return viewport.getImageData()?.imageData as unknown as VtkImageData | undefined;
}

function windowOf(viewport: Viewport): GreyWindow | undefined {
  const { voiRange, VOILUTFunction, invert } = viewport.getProperties();
  if (!voiRange) return undefined;
  return {
    lower: voiRange.lower,
    upper: voiRange.upper,
    sigmoid: VOILUTFunction === Enums.VOILUTFunctionType.SAMPLED_SIGMOID,
    invert: invert === true,
  };
}

function pictureFor(viewport: Viewport, width: number, height: number): Picture {
  let picture = pictures.get(viewport);
  if (!picture || picture.canvas.width !== width || picture.canvas.height !== height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    picture = { canvas, pixels: new ImageData(width, height), sourceTime: -1, key: '' };
    pictures.set(viewport, picture);
  }
  return picture;
}

const opaque = 0xff000000;

/** Tables longer than this are not worth building: such values are windowed one by one. */
const longestTable = 1 << 16;

/** The smallest and largest value, when every value is an integer (typed integer arrays always are). */
function integerRange(data: ArrayLike<number>): [number, number] | undefined {
  const integers = data instanceof Int16Array || data instanceof Uint16Array || data instanceof Uint8Array || data instanceof Int8Array;
  let min = Infinity;
  let max = -Infinity;
  for (let i = 0; i < data.length; i++) {
    const v = data[i];
    if (!integers && v !== Math.floor(v)) return undefined;
    if (v < min) min = v;
    if (v > max) max = v;
  }
  return max - min < longestTable ? [min, max] : undefined;
}

/** Windows one-component values into opaque greys (RGBA bytes read as little-endian words). */
function windowGreys(data: ArrayLike<number>, out: Uint32Array, w: GreyWindow): void {
  const range = integerRange(data);
  if (range) {
    const [first, last] = range;
    const greys = greyTable(first, last, w);
    const words = new Uint32Array(greys.length);
    for (let k = 0; k < greys.length; k++) words[k] = opaque | (greys[k] << 16) | (greys[k] << 8) | greys[k];
    for (let i = 0; i < out.length; i++) out[i] = words[(data[i] - first) | 0];
    return;
  }
  for (let i = 0; i < out.length; i++) {
    const g = greyOf(data[i], w);
    out[i] = opaque | (g << 16) | (g << 8) | g;
  }
}

/** Windows each channel of red-green-blue values alike. */
function windowColours(data: ArrayLike<number>, out: Uint32Array, w: GreyWindow): void {
  for (let i = 0; i < out.length; i++) {
    const r = greyOf(data[i * 3], w);
    const g = greyOf(data[i * 3 + 1], w);
    const b = greyOf(data[i * 3 + 2], w);
    out[i] = opaque | (b << 16) | (g << 8) | r;
  }
}

/** Brings the 8-bit picture up to date with the image and window; false when there is nothing to draw. */
function refreshPicture(viewport: Viewport, source: VtkImageData, w: GreyWindow): Picture | undefined {
  const [columns, rows] = source.getDimensions();
  const scalars = source.getPointData().getScalars();
  if (!scalars || columns < 1 || rows < 1) return undefined;
  const picture = pictureFor(viewport, columns, rows);
  const key = `${w.lower}/${w.upper}/${w.sigmoid}/${w.invert}`;
  if (picture.source === source && picture.sourceTime === source.getMTime() && picture.key === key) return picture;
  const data = scalars.getData();
  const out = new Uint32Array(picture.pixels.data.buffer);
  if (scalars.getNumberOfComponents() === 3) windowColours(data, out, w);
  else windowGreys(data, out, w);
  picture.canvas.getContext('2d')!.putImageData(picture.pixels, 0, 0);
  picture.source = source;
  picture.sourceTime = source.getMTime();
  picture.key = key;
  return picture;
}

/**
 * Draws the viewport's image on its canvas (sized to the viewport's rendered
 * size, as the WebGL path sizes it). The image's pixel (i, j) covers the
 * index square around (i, j); the camera places index points on the canvas.
 */
export function drawOnCpu(viewport: Viewport & { sWidth: number; sHeight: number }): void {
  const { canvas } = viewport;
  if (canvas.width !== viewport.sWidth || canvas.height !== viewport.sHeight) {
    canvas.width = viewport.sWidth;
    canvas.height = viewport.sHeight;
    canvas.style.aspectRatio = `${viewport.sWidth} / ${viewport.sHeight}`;
  }
  const context = canvas.getContext('2d')!;
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  if (viewport.getActors().length === 0) return;
  const source = imageDataOf(viewport);
  const w = windowOf(viewport);
  if (!source || !w) return;
  const picture = refreshPicture(viewport, source, w);
  if (!picture) return;
  const ratio = window.devicePixelRatio || 1;
  const at = (i: number, j: number) => {
    const [x, y] = viewport.worldToCanvas(source.indexToWorld([i, j, 0]) as Types.Point3);
    return [x * ratio, y * ratio];
  };
  const [ox, oy] = at(0, 0);
  const [ix, iy] = at(1, 0);
  const [jx, jy] = at(0, 1);
  const a = ix - ox;
  const b = iy - oy;
  const c = jx - ox;
  const d = jy - oy;
  // Picture pixel s has its centre at s + 0.5: index point s.
  context.setTransform(a, b, c, d, ox - 0.5 * (a + c), oy - 0.5 * (b + d));
  context.imageSmoothingEnabled = viewport.getProperties().interpolationType !== Enums.InterpolationType.NEAREST;
  context.drawImage(picture.canvas, 0, 0);
  context.setTransform(1, 0, 0, 1, 0, 0);
}
