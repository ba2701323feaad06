// A picture's PNG or JPEG bytes, made by a worker: the browser encodes a
// large canvas in hundreds of milliseconds, which on the main thread held
// the page. The worker draws a snapshot of the canvas onto an offscreen
// canvas and encodes it with the same encoder, so the file is the one the
// canvas itself would give. Where a worker cannot (no offscreen canvas, or
// it fails), the canvas encodes it here as before.

import type { EncodeAnswer, EncodeRequest } from './encode.worker';

const canEncodeInWorker = () =>
  typeof Worker !== 'undefined' && typeof OffscreenCanvas !== 'undefined' && typeof createImageBitmap === 'function' && !!OffscreenCanvas.prototype.convertToBlob;

/** The canvas's own encoding, on this thread. */
export function canvasBlob(canvas: HTMLCanvasElement, type: string, quality?: number): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('image failed'))), type, quality),
  );
}

/** The picture encoded by a worker (no fallback). */
export async function encodeInWorker(canvas: HTMLCanvasElement, type: string, quality?: number): Promise<Blob> {
  const picture = await createImageBitmap(canvas);
  const worker = new Worker(new URL('./encode.worker.ts', import.meta.url), { type: 'module' });
  try {
    const answer = await new Promise<EncodeAnswer>((resolve, reject) => {
      worker.onmessage = (event: MessageEvent<EncodeAnswer>) => resolve(event.data);
      worker.onerror = (event) => reject(new Error(event.message || 'picture worker failed'));
      const request: EncodeRequest = { picture, type, quality };
      worker.postMessage(request, [picture]);
    });
    if ('error' in answer) throw new Error(answer.error);
    // a worker that gave something else than asked (an encoder missing there) is not trusted
    if (answer.blob.type !== type) throw new Error(`the worker gave ${answer.blob.type}`);
    return answer.blob;
  } finally {
    worker.terminate();
  }
}

/** The picture encoded as `type` (image/png or image/jpeg; JPEG at `quality`). */
export async function encodePicture(canvas: HTMLCanvasElement, type: string, quality?: number): Promise<Blob> {
  if (canEncodeInWorker()) {
    try {
      return await encodeInWorker(canvas, type, quality);
    } catch {
      // the canvas encodes it here instead
    }
  }
  return canvasBlob(canvas, type, quality);
}
