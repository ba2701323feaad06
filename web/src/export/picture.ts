// The picture of a viewport as it is shown: the rendered image, optionally
// the annotation layer as the imaging library draws it (so measurements
// appear), and the orientation letters; never the corner texts, so no name
// or HN reaches a picture.

import type { Types } from '@cornerstonejs/core';
import { encodeBmp } from './bmp';
import { encodePicture } from './encodePicture';
import { drawOrientationMarkers } from './markers';
import { waitForRender } from './renderWait';

export type PictureFormat = 'png' | 'jpeg' | 'bmp';

type Viewport = Types.IViewport;

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('image failed'));
    image.src = url;
  });
}

/** Draws the element's annotation layer stretched over the canvas, when it has anything on it. */
async function drawAnnotationLayer(context: CanvasRenderingContext2D, viewport: Viewport, width: number, height: number): Promise<void> {
  const layer = viewport.element.querySelector('svg.svg-layer');
  if (!layer || layer.childElementCount === 0) return;
  const clone = layer.cloneNode(true) as SVGSVGElement;
  clone.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
  clone.setAttribute('width', String(viewport.canvas.clientWidth));
  clone.setAttribute('height', String(viewport.canvas.clientHeight));
  const text = new XMLSerializer().serializeToString(clone);
  const url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
  try {
    context.drawImage(await loadImage(url), 0, 0, width, height);
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function renderForExport(viewport: Viewport, withMeasurements: boolean): Promise<HTMLCanvasElement> {
  await waitForRender(viewport);
  const source = viewport.canvas;
  const canvas = document.createElement('canvas');
  canvas.width = source.width;
  canvas.height = source.height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('image failed');
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.drawImage(source, 0, 0);
  if (withMeasurements) await drawAnnotationLayer(context, viewport, canvas.width, canvas.height);
  drawOrientationMarkers(context, viewport, canvas.width, canvas.height);
  return canvas;
}

export async function exportPicture(viewport: Viewport, withMeasurements: boolean, format: PictureFormat = 'png'): Promise<Blob> {
  const canvas = await renderForExport(viewport, withMeasurements);
  if (format === 'bmp') return encodeBmp(canvas);
  return encodePicture(canvas, format === 'jpeg' ? 'image/jpeg' : 'image/png', 0.92);
}
