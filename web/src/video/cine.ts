// The video of a stack: one frame per image in stack order, each captured
// only after that image has loaded and been drawn, with the orientation
// letters of the frame's image and no measurement layer.

import type { Types } from '@cornerstonejs/core';
import { Enums } from '@cornerstonejs/core';
import { drawOrientationMarkers } from '../export/markers';
import { recordVideo } from './recorder';

export const frameWaitMs = 3000;

/**
 * Shows image k and resolves once the viewport has drawn exactly that image;
 * fails when it does not come within the wait (an image that cannot be
 * loaded), so the previous picture is never encoded in its place.
 */
export function showImageFrame(viewport: Types.IStackViewport, k: number, limitMs = frameWaitMs): Promise<void> {
  const wanted = viewport.getImageIds()[k];
  return new Promise((resolve, reject) => {
    const element = viewport.element;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const finish = (error?: Error) => {
      element.removeEventListener(Enums.Events.IMAGE_RENDERED, rendered);
      clearTimeout(timer);
      if (error) reject(error);
      else resolve();
    };
    const rendered = () => {
      if (viewport.getCurrentImageId() === wanted) finish();
    };
    element.addEventListener(Enums.Events.IMAGE_RENDERED, rendered);
    timer = setTimeout(() => finish(new Error(`ภาพที่ ${k + 1} โหลดหรือแสดงไม่ทันเวลา`)), limitMs);
    viewport.setImageIdIndex(k).then(
      () => {
        if (viewport.getCurrentImageId() === wanted) viewport.render();
      },
      (error: unknown) => finish(new Error(`ภาพที่ ${k + 1} โหลดไม่ได้: ${error instanceof Error ? error.message : String(error)}`)),
    );
  });
}

export async function recordCineVideo(
  viewport: Types.IStackViewport,
  fps: number,
  progress: (done: number, total: number) => void,
  cancelled: () => boolean,
): Promise<Uint8Array> {
  const start = viewport.getCurrentImageIdIndex();
  try {
    return await recordVideo({
      source: viewport.canvas,
      frames: viewport.getImageIds().length,
      fps,
      prepare: (k) => showImageFrame(viewport, k),
      progress,
      cancelled,
      drawOver: (context, width, height) => drawOrientationMarkers(context, viewport, width, height),
    });
  } finally {
    try {
      await viewport.setImageIdIndex(start);
    } catch {
      // the viewport went away meanwhile
    }
  }
}
