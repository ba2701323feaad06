// Calibration on viewports: magnification correction of projection
// radiographs, calibration by a line of known length and its removal, and
// keeping each viewport's calibration in line with its image's.

import { metaData } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { annotation as annotationApi, utilities as toolUtilities } from '@cornerstonejs/tools';
import { baseImageId } from '../registry/imageIds';
import { imaging } from '../registry/imaging';
import { calibratedBy, magnificationSpacing } from './calibrationRules';
import { storeCalibration, dropStoredCalibration, storedCalibration } from './store';
import { calibratedSpacing, clearSpacingOverride, ermfCalibration, sameSpacing, setSpacingOverride, userCalibration } from './spacing';
import type { SpacingRecord } from './spacing';

type Viewport = Types.IStackViewport;
type Calibrated = Omit<Viewport, 'calibration'> & { calibration?: SpacingRecord; hasPixelSpacing?: boolean; calibrateSpacing?(imageId: string): void };

/** Sets the magnification-corrected spacing of projection radiographs that need it. */
export function correctMagnification(imageIds: string[], meta: Record<string, unknown>): void {
  const spacing = magnificationSpacing(meta);
  if (!spacing) return;
  for (const id of imageIds) setSpacingOverride(id, { type: ermfCalibration, rowPixelSpacing: spacing.row, columnPixelSpacing: spacing.column });
}

export function hasUsRegions(imageId: string): boolean {
  const module = metaData.get('calibrationModule', imageId) as { sequenceOfUltrasoundRegions?: unknown[] } | undefined;
  return (module?.sequenceOfUltrasoundRegions?.length ?? 0) > 0;
}

export function hasUserCalibration(imageId: string): boolean {
  return calibratedSpacing(imageId)?.type === userCalibration;
}

/** Marks the annotations of these image ids for recomputation. */
function invalidate(imageIds: string[]): void {
  const ids = new Set(imageIds);
  for (const a of annotationApi.state.getAllAnnotations()) {
    if (ids.has(a.metadata?.referencedImageId ?? '')) a.invalidated = true;
  }
}

/** Brings the viewport's calibration in line with its current image's calibrated spacing. */
export function refreshCalibration(viewport: Viewport): void {
  const v = viewport as unknown as Calibrated;
  const imageId = viewport.getCurrentImageId();
  if (!imageId) return;
  const wanted = calibratedSpacing(imageId);
  if (sameSpacing(v.calibration, wanted)) return;
  v.calibration = wanted ?? (metaData.get('calibrationModule', imageId) as SpacingRecord | undefined);
  v.hasPixelSpacing = (v.calibration?.rowPixelSpacing ?? 0) > 0 || (v.calibration?.scale ?? 0) > 0;
  invalidate([imageId]);
}

export const calibrationTexts = {
  ultrasound: 'ภาพ ultrasound มีขนาดจากเครื่องอยู่แล้ว: ไม่ต้อง Calibrate',
  several: 'มีเส้น Length หลายเส้น: คลิกเลือกเส้นที่วางบนวัตถุอ้างอิงก่อน',
  none: 'ใช้ Length ลากเส้นบนวัตถุที่รู้ขนาดจริงก่อน (เช่น ลูกบอล calibrate หรือไม้บรรทัด)',
  zero: 'เส้นนี้ยาว 0: ลากใหม่ให้ยาวขึ้น',
};

/** The Length line to calibrate against (the selected one, else the only one), or the message why there is none. */
export function calibrationLine(viewport: Viewport): { length: number; unit: string } | string {
  const imageId = viewport.getCurrentImageId();
  if (!imageId) return calibrationTexts.none;
  if (hasUsRegions(imageId)) return calibrationTexts.ultrasound;
  const lines = (annotationApi.state.getAnnotations('Length', viewport.element) ?? []).filter((a) => a.metadata?.referencedImageId === imageId);
  const selected = new Set(annotationApi.selection.getAnnotationsSelected() ?? []);
  const line = lines.find((a) => selected.has(a.annotationUID ?? '')) ?? (lines.length === 1 ? lines[0] : undefined);
  if (!line) return lines.length > 1 ? calibrationTexts.several : calibrationTexts.none;
  const first = Object.values((line.data as { cachedStats?: Record<string, { length?: number; unit?: string }> }).cachedStats ?? {})[0];
  if (!first?.length) return calibrationTexts.zero;
  return { length: first.length, unit: first.unit ?? '' };
}

/** Calibrates the viewport's file (every frame) so that a line measured as `measured` is `real` mm. */
export function calibrateByLength(viewport: Viewport, measured: number, real: number): void {
  const current = viewport.getCurrentImageId();
  if (!current) return;
  const now = calibratedSpacing(current);
  const next = calibratedBy({ row: now?.rowPixelSpacing, column: now?.columnPixelSpacing }, measured, real);
  const record: SpacingRecord = { type: userCalibration, rowPixelSpacing: next.row, columnPixelSpacing: next.column };
  const base = baseImageId(current);
  const ids = viewport.getImageIds().filter((id) => baseImageId(id) === base);
  for (const id of ids) {
    if (id !== current) setSpacingOverride(id, record);
    storeCalibration(id, next.row, next.column);
  }
  invalidate(ids);
  const engine = viewport.getRenderingEngine();
  if (engine) toolUtilities.calibrateImageSpacing(current, engine, record as never);
  viewport.render();
}

/** Back to the file's own sizes on every frame of the viewport's file. */
export function removeCalibration(viewport: Viewport): void {
  const current = viewport.getCurrentImageId();
  if (!current) return;
  const base = baseImageId(current);
  const ids = viewport.getImageIds().filter((id) => baseImageId(id) === base);
  for (const id of ids) {
    clearSpacingOverride(id);
    dropStoredCalibration(id);
  }
  const meta = imaging().naturalized(base);
  if (meta) correctMagnification(ids, meta);
  invalidate(ids);
  (viewport as unknown as Calibrated).calibrateSpacing?.(current);
}

/** After another window changed an image's record: calibrations follow what is stored. */
export function syncCalibrations(imageIds: string[], viewports: Viewport[]): void {
  for (const id of imageIds) {
    if (storedCalibration(id) || calibratedSpacing(id)?.type !== userCalibration) continue;
    clearSpacingOverride(id);
    const meta = imaging().naturalized(baseImageId(id));
    if (meta) correctMagnification([id], meta);
  }
  invalidate(imageIds);
  const ids = new Set(imageIds);
  for (const viewport of viewports) {
    const id = viewport.getCurrentImageId();
    if (!id || !ids.has(id)) continue;
    const own = (viewport as unknown as Calibrated).calibration;
    const wanted = calibratedSpacing(id);
    if ((own?.type === userCalibration || wanted?.type === userCalibration) && !sameSpacing(own, wanted)) {
      (viewport as unknown as Calibrated).calibrateSpacing?.(id);
    }
  }
}
