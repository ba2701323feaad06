// One-click bleed volume on a stack viewport: checks that the series is a
// plain head CT with even slices, grows the clot from the clicked point
// through the whole series, draws the counted region and the ABC/2 axes,
// and keeps the result for the viewport. Every refusal is a message and
// changes nothing.

import { imageLoader, metaData, utilities as csUtils } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { baseImageId } from '../../registry/imageIds';
import { imaging } from '../../registry/imaging';
import { clearBleed, storeBleedResult } from './bleedResults';
import { drawLines, drawOverlay } from './bleedDrawing';
import { bodyPartRefusal, contrastRefusal, refusals } from './bleedTexts';
import { growInWorker } from './growInWorker';
import type { SlicePixels } from './growJob';
import { openingRadius } from './masks';
import { hasPosition, orderSlices } from './sliceOrder';
import type { SlicePlaneInfo } from './sliceOrder';

type Viewport = Types.IStackViewport;

export interface BleedMeasure {
  ml: number;
  abc2: number;
  slices: number;
  meanHu: number;
}

interface LoadedImage {
  columns: number;
  rows: number;
  color?: boolean;
  rgba?: boolean;
  slope?: number;
  intercept?: number;
  preScale?: { scaled?: boolean };
  getPixelData(): ArrayLike<number>;
}

type Plane = SlicePlaneInfo & { columnPixelSpacing?: number | null; rowPixelSpacing?: number | null };

const planeOf = (imageId: string) => metaData.get('imagePlaneModule', imageId) as Plane | undefined;

/** The viewport still shows the series it showed at the start (same length, first and last id). */
function seriesGuard(viewport: Viewport, imageIds: string[]): () => boolean {
  const [n, first, last] = [imageIds.length, imageIds[0], imageIds[imageIds.length - 1]];
  return () => {
    try {
      const now = viewport.getImageIds();
      return now.length === n && now[0] === first && now[n - 1] === last;
    } catch {
      return false;
    }
  };
}

/** The pixels of a decoded image and their rescale to Hounsfield units; undefined when its size or colour does not fit the series. */
function pixelsOf(image: LoadedImage | undefined, columns: number, rows: number): SlicePixels | undefined {
  if (!image || image.columns !== columns || image.rows !== rows || image.color || image.rgba) return undefined;
  const scaled = image.preScale?.scaled === true;
  return { pixels: image.getPixelData(), slope: scaled ? 1 : (image.slope ?? 1), intercept: scaled ? 0 : (image.intercept ?? 0) };
}

export async function measureBleed(viewport: Viewport, worldPoint: Types.Point3, notify: (text: string) => void): Promise<BleedMeasure | string> {
  const imageIds = [...viewport.getImageIds()];
  const currentId = viewport.getCurrentImageId();
  const current = viewport.getCornerstoneImage?.() as unknown as LoadedImage | undefined;
  const modality = currentId ? (metaData.get('generalSeriesModule', currentId) as { modality?: string } | undefined)?.modality : undefined;
  if (!current || !currentId || modality !== 'CT') return refusals.notCt;
  if (imageIds.length < 3) return refusals.tooFewSlices;
  if (current.color || current.rgba) return refusals.notCt;

  const { columns, rows } = current;
  let pixel: Types.Point2;
  try {
    pixel = csUtils.worldToImageCoords(currentId, worldPoint) as Types.Point2;
    if (!pixel || !pixel.every(Number.isFinite)) return refusals.offImage;
  } catch {
    return refusals.offImage;
  }
  const sameSeries = seriesGuard(viewport, imageIds);

  const data = imaging().naturalized(baseImageId(currentId)) as Record<string, unknown> | undefined;
  const refusal = contrastRefusal(data?.ContrastBolusAgent, data?.ContrastBolusAgentSequence) ?? bodyPartRefusal(data?.BodyPartExamined);
  if (refusal) return refusal;

  const missing = imageIds.filter((id) => !hasPosition(planeOf(id)));
  if (missing.length > 0) {
    notify(refusals.loading(missing.length));
    await Promise.allSettled(imageLoader.loadAndCacheImages(missing));
  }
  const planes = imageIds.map(planeOf);
  const sorted = orderSlices(planes);
  if ('message' in sorted) return sorted.message;
  const sx = Number(planes[0]?.columnPixelSpacing) || 0;
  const sy = Number(planes[0]?.rowPixelSpacing) || 0;
  if (!(sx > 0) || !(sy > 0)) return refusals.noPixelSize;
  const radius = openingRadius(sx, sy);
  notify(refusals.searching);

  const start = sorted.order.indexOf(viewport.getCurrentImageIdIndex());
  const job = { columns, rows, sx, sy, gap: sorted.gap, sliceCount: sorted.order.length, start, click: [Math.round(pixel[0]), Math.round(pixel[1])] as [number, number], radius };
  const grown = await growInWorker(job, async (s) => {
    const image = s === start ? current : ((await imageLoader.loadAndCacheImage(imageIds[sorted.order[s]])) as unknown as LoadedImage);
    return pixelsOf(image, columns, rows);
  });
  if ('message' in grown) return grown.message;
  const { seed, region } = grown;

  if (!sameSeries()) return refusals.seriesChanged;
  clearBleed(viewport);
  const idOfSorted = (s: number) => imageIds[sorted.order[s]];
  drawOverlay(viewport, region, idOfSorted);
  if (!sameSeries()) {
    clearBleed(viewport);
    return refusals.seriesChanged;
  }
  const lines = drawLines(viewport, { region, idOfSorted, currentId, clicked: seed, columns });
  viewport.render();
  const measured = { ml: region.ml, abc2: region.abc2, slices: region.slices, meanHu: region.meanHu };
  storeBleedResult(viewport, { ...measured, largest: sorted.order[region.largest], vp: viewport, lines });
  return measured;
}
