// Overlay planes burned into decoded images, and the switch that shows or
// hides them. Positions are worked out once per decoded image; switching
// rewrites only the listed pixels.

import type { OverlayPlane } from '../dicom/quickHeader';
import { baseImageId, frameIndexOf } from './imageIds';
import { imaging } from './imaging';
import type { DecodedImage } from './imaging';

/** Overlay pixels of a decoded image. */
export interface OverlayPixels {
  /** Pixel indexes (row × columns + column) covered by any overlay. */
  at: Uint32Array;
  /** The first three samples of each listed pixel before burning. */
  was: Float32Array;
  /** The value painted while overlays are shown. */
  white: number;
}

type WithOverlay = { qmxOverlay?: OverlayPixels };

type Samples = { [index: number]: number; length: number };

const planesById = new Map<string, OverlayPlane[]>();
const burned = new Set<string>();
let overlaysShown = true;

export function keepOverlayPlanes(imageId: string, planes: OverlayPlane[]): void {
  planesById.set(baseImageId(imageId), planes);
}

export function overlayPlanesOf(imageId: string): OverlayPlane[] | undefined {
  return planesById.get(baseImageId(imageId));
}

export function dropOverlayPlanes(baseId: string): void {
  planesById.delete(baseId);
}

/** Drops every plane and the set of burned images. */
export function clearOverlays(): void {
  planesById.clear();
  burned.clear();
}

export function areOverlaysShown(): boolean {
  return overlaysShown;
}

export function overlayPixelsOf(image: DecodedImage | undefined): OverlayPixels | undefined {
  return (image as (DecodedImage & WithOverlay) | undefined)?.qmxOverlay;
}

/** Writes `white` (shown) or the saved samples (hidden) into a pixel array. */
export function paintOverlay(pixels: Samples, rows: number, columns: number, overlay: OverlayPixels, shown: boolean): void {
  const perPixel = Math.max(1, Math.round(pixels.length / (rows * columns)));
  const written = Math.min(3, perPixel);
  for (let i = 0; i < overlay.at.length; i++) {
    const base = overlay.at[i] * perPixel;
    for (let s = 0; s < written; s++) pixels[base + s] = shown ? overlay.white : overlay.was[i * 3 + s];
  }
}

/** Burns the overlay planes of the image's object into a freshly decoded image. */
export function burnOverlays(imageId: string, image: DecodedImage): void {
  const planes = overlayPlanesOf(imageId);
  const target = image as DecodedImage & WithOverlay;
  if (!planes || planes.length === 0 || target.qmxOverlay) return;
  const frame = frameIndexOf(imageId);
  const { rows, columns } = image;
  const pixels = image.getPixelData();
  const perPixel = image.color ? Math.max(1, Math.round(pixels.length / (rows * columns))) : 1;
  const covered = new Set<number>();
  const at: number[] = [];
  const was: number[] = [];
  for (const plane of planes) {
    const overlayFrame = plane.frames > 1 ? Math.min(frame, plane.frames - 1) : 0;
    const firstBit = overlayFrame * plane.rows * plane.columns;
    for (let r = 0; r < plane.rows; r++) {
      const y = plane.top + r;
      if (y < 0 || y >= rows) continue;
      for (let c = 0; c < plane.columns; c++) {
        const x = plane.left + c;
        if (x < 0 || x >= columns) continue;
        const bit = firstBit + r * plane.columns + c;
        if (((plane.bits[bit >> 3] >> (bit & 7)) & 1) === 0) continue;
        const index = y * columns + x;
        if (covered.has(index)) continue;
        covered.add(index);
        at.push(index);
        const first = index * perPixel;
        for (let s = 0; s < 3; s++) was.push(pixels[first + Math.min(s, perPixel - 1)]);
      }
    }
  }
  const inverted = image.photometricInterpretation === 'MONOCHROME1' || image.invert === true;
  const white = image.color ? 255 : inverted ? image.minPixelValue : image.maxPixelValue;
  target.qmxOverlay = { at: Uint32Array.from(at), was: Float32Array.from(was), white };
  burned.add(imageId);
  if (overlaysShown) paintOverlay(pixels, rows, columns, target.qmxOverlay, true);
}

/** Shows or hides the burned-in overlays of every loaded image. */
export function setOverlaysShown(shown: boolean): void {
  if (shown === overlaysShown) return;
  overlaysShown = shown;
  for (const imageId of [...burned]) {
    const image = imaging().cachedImage(imageId);
    const overlay = overlayPixelsOf(image);
    if (!image || !overlay) {
      burned.delete(imageId);
      continue;
    }
    paintOverlay(image.getPixelData(), image.rows, image.columns, overlay, shown);
  }
}

/** The part of a stack viewport that showing overlays needs. */
export interface OverlayViewport {
  getCurrentImageId(): string | undefined;
  getImageData(): { imageData?: VtkImageData } | undefined;
  render(): void;
}

interface VtkImageData {
  getPointData(): { getScalars(): { getData(): Samples; modified(): void } };
  modified(): void;
}

/** Writes the current overlay state into what a viewport displays, and renders it. */
export function refreshViewportOverlays(viewport: OverlayViewport): void {
  const imageId = viewport.getCurrentImageId();
  if (!imageId) return;
  const image = imaging().cachedImage(imageId);
  const overlay = overlayPixelsOf(image);
  const imageData = viewport.getImageData()?.imageData;
  if (!image || !overlay || !imageData) return;
  const scalars = imageData.getPointData().getScalars();
  paintOverlay(scalars.getData(), image.rows, image.columns, overlay, overlaysShown);
  scalars.modified();
  imageData.modified();
  viewport.render();
}
