// The thumbnail of a series in the study bar: its middle image, rendered in
// thumbnail mode by the imaging library (one thumbnail at a time, see
// thumbRenderer) and put on the canvas once finished, so a drawn thumbnail
// stays until a new picture has replaced it; a drawing that failed is tried
// again a few times; MONOCHROME1 images are shown inverted.

import { useEffect, useRef, useState } from 'react';
import { baseImageId } from '../registry/imageIds';
import { imaging } from '../registry/imaging';
import { middleIndex, thumbSettleMs, thumbSwitch } from './thumbChoice';
import { renderThumbnail, showPicture, ThumbRenderFailed } from './thumbRenderer';
import '../styles/viewer.css';

export interface SeriesThumbProps {
  /** The image ids of one series in display order. */
  imageIds: readonly string[];
}

function isMonochrome1(imageId: string): boolean {
  return imaging().naturalized(baseImageId(imageId))?.PhotometricInterpretation === 'MONOCHROME1';
}

/** Waits before each new try of a drawing that failed; an image that does not load is not tried again. */
export const thumbRetryDelaysMs = [1000, 3000, 9000];

/** Draws the image on the canvas unless the thumbnail moved on (or went) while it was rendered. */
async function draw(canvas: HTMLCanvasElement, imageId: string, current: () => boolean): Promise<void> {
  for (let attempt = 0; ; attempt++) {
    try {
      const picture = await renderThumbnail(imageId);
      if (!current()) return;
      showPicture(canvas, picture);
      canvas.style.filter = isMonochrome1(imageId) ? 'invert(1)' : '';
      return;
    } catch (error) {
      if (!(error instanceof ThumbRenderFailed) || attempt >= thumbRetryDelaysMs.length || !current()) throw error;
      await new Promise((r) => setTimeout(r, thumbRetryDelaysMs[attempt]));
      if (!current()) return;
    }
  }
}

export function SeriesThumb({ imageIds }: SeriesThumbProps) {
  const [shown, setShown] = useState<string | undefined>(() => imageIds[middleIndex(imageIds.length)]);
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const decision = thumbSwitch(shown, imageIds);
    if (decision === 'keep') return;
    const next = imageIds[middleIndex(imageIds.length)];
    if (decision === 'now') {
      setShown(next);
      return;
    }
    const timer = setTimeout(() => setShown(next), thumbSettleMs);
    return () => clearTimeout(timer);
  }, [imageIds, shown]);

  const first = imageIds[0];
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !shown) return;
    let current = true;
    const stillCurrent = () => current;
    draw(canvas, shown, stillCurrent).catch(() => {
      if (current && first !== undefined && first !== shown) draw(canvas, first, stillCurrent).catch(() => {});
    });
    return () => {
      current = false;
    };
  }, [shown, first]);

  return <canvas ref={canvasRef} className="thumb" data-image={shown} />;
}
