// Auto size: a click on a lesion grows its region on the stored pixel values
// and places a bidirectional measurement along its long axis and widest width.

import type { Types } from '@cornerstonejs/core';
import { annotation as annotationApi, BidirectionalTool, utilities } from '@cornerstonejs/tools';
import { growRegion } from './growRegion';
import { regionAxes } from './regionAxes';
import { imageIndexAt, imageSpacing, worldAtIndex } from './viewportImage';

type Viewport = Types.IStackViewport;

export const autoSizeTexts = {
  notGrey: 'Auto size ใช้กับภาพขาวดำ (X-ray, CT, MR)',
  outside: 'คลิกบนภาพ',
  leak: 'Auto size: หาขอบไม่เจอ (สีรอบ ๆ ใกล้กันเกินไป) · ปรับ W/L ให้เห็นขอบชัดขึ้นแล้วลองใหม่ หรือวัดเองด้วย Length',
  small: 'Auto size: จุดนี้เล็กเกินไป วัดเองด้วย Length',
  failed: 'Auto size: วัดไม่ได้',
  done: 'Auto size: วัดให้แล้ว (ยาว × กว้าง) · ลากจุดปลายเพื่อแก้ได้ · ไม่ตรงใจให้กด Delete แล้ววัดเอง',
};

const toleranceDivisor = 12;

interface ShownImage {
  color?: boolean;
  rgba?: boolean;
  columns: number;
  rows: number;
  minPixelValue: number;
  maxPixelValue: number;
  slope?: number;
  preScale?: { scaled?: boolean };
  getPixelData(): ArrayLike<number>;
}

export function autoSize(viewport: Viewport, imageId: string, world: number[]): string {
  const image = viewport.getCornerstoneImage?.() as unknown as ShownImage | undefined;
  const index = imageIndexAt(viewport, world);
  if (!image || image.color || image.rgba || !index) return autoSizeTexts.notGrey;
  const x = Math.round(index[0]);
  const y = Math.round(index[1]);
  const { columns, rows } = image;
  if (x < 0 || y < 0 || x >= columns || y >= rows) return autoSizeTexts.outside;
  const voi = viewport.getProperties().voiRange;
  const width = voi ? voi.upper - voi.lower : image.maxPixelValue - image.minPixelValue;
  const scale = image.preScale?.scaled ? 1 : image.slope || 1;
  const tolerance = Math.max(1, width / scale / toleranceDivisor);
  const grown = growRegion(image.getPixelData(), columns, rows, x, y, tolerance);
  if (grown === 'leak') return autoSizeTexts.leak;
  if (grown === 'small') return autoSizeTexts.small;
  const [sx, sy] = imageSpacing(viewport);
  const axes = regionAxes(grown.region, columns, rows, sx, sy);
  const ends = [...axes.long, ...axes.cross].map((p) => worldAtIndex(viewport, p));
  if (ends.some((p) => !p)) return autoSizeTexts.failed;
  const [a, b, c, d] = ends as number[][];
  const uid = (BidirectionalTool as unknown as { hydrate?(id: string, axes: number[][][]): { annotationUID?: string } | undefined }).hydrate?.(
    viewport.id,
    [
      [a, b],
      [c, d],
    ],
  );
  const created = uid?.annotationUID ? annotationApi.state.getAnnotation(uid.annotationUID) : undefined;
  if (!created) return autoSizeTexts.failed;
  created.invalidated = true;
  if (created.metadata) created.metadata.referencedImageId = imageId;
  annotationApi.state.triggerAnnotationCompleted(created);
  utilities.triggerAnnotationRenderForViewportIds([viewport.id]);
  return autoSizeTexts.done;
}
