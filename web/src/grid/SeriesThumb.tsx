// The thumbnail of a series in the study bar: its middle image, drawn with
// the imaging library's load-image-into-canvas utility in thumbnail mode;
// MONOCHROME1 images are shown inverted.

import { useEffect, useRef, useState } from 'react';
import { utilities as coreUtilities } from '@cornerstonejs/core';
import { initImaging } from '../imaging';
import { baseImageId } from '../registry/imageIds';
import { imaging } from '../registry/imaging';
import { middleIndex, thumbSettleMs, thumbSwitch } from './thumbChoice';
import '../styles/viewer.css';

export interface SeriesThumbProps {
  /** The image ids of one series in display order. */
  imageIds: readonly string[];
}

function isMonochrome1(imageId: string): boolean {
  return imaging().naturalized(baseImageId(imageId))?.PhotometricInterpretation === 'MONOCHROME1';
}

async function draw(canvas: HTMLCanvasElement, imageId: string): Promise<void> {
  initImaging();
  await coreUtilities.loadImageToCanvas({ canvas, imageId, thumbnail: true });
  canvas.style.filter = isMonochrome1(imageId) ? 'invert(1)' : '';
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
    draw(canvas, shown).catch(() => {
      if (current && first !== undefined && first !== shown) draw(canvas, first).catch(() => {});
    });
    return () => {
      current = false;
    };
  }, [shown, first]);

  return <canvas ref={canvasRef} className="thumb" data-image={shown} />;
}
