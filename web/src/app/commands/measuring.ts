// The measurement commands of the tool bar and the keyboard: delete one,
// clear all, calibrate against a Length line. The measurement store is
// installed as a frame feature; without it these commands do nothing (and
// the tool bar disables their buttons).

import { getViewFlags } from '../../display';
import { frameFeatures } from '../features';
import type { AppCtx } from '../flows/context';
import { activeImageViewport } from './activeView';

export const measurementsHiddenText = 'เส้นวัดซ่อนอยู่: กด แสดง › เส้นวัด ก่อน แล้วค่อยลบ';

/** The report of one deletion. */
export function deletionText({ removed, left }: { removed: number; left: number }): string {
  if (removed === 0) return 'ไม่มีเส้นที่วัดบนภาพนี้ให้ลบ';
  if (left === 0) return 'ลบเส้นที่วัดบนภาพนี้หมดแล้ว';
  return `ลบเส้นที่วัดแล้ว · เหลือบนภาพนี้ ${left} · เส้นสีเขียวหนา = เส้นถัดไปที่จะลบ`;
}

/** A typed real length in mm: the first "," read as "."; NaN unless a number above 0. */
export function parseRealLength(text: string): number {
  const trimmed = text.trim().replace(',', '.');
  if (!/^\d*\.?\d+$|^\d+\.$/.test(trimmed)) return Number.NaN;
  const value = Number(trimmed);
  return value > 0 && Number.isFinite(value) ? value : Number.NaN;
}

export function measuringCommands(ctx: AppCtx) {
  const { store } = ctx;
  const show = ctx.status.showStatus;

  const deleteMeasurement = () => {
    const { measurements, mpr } = frameFeatures();
    if (!getViewFlags().measurements) {
      show(measurementsHiddenText);
      return;
    }
    if (store.state.mpr) {
      if (mpr) show(deletionText(mpr.deleteMprMeasurement()));
      return;
    }
    const viewport = activeImageViewport(ctx);
    if (measurements && viewport) show(deletionText(measurements.deleteOnImage(viewport)));
  };

  const clearMeasurements = async () => {
    const { measurements } = frameFeatures();
    if (!measurements) return;
    if (!getViewFlags().measurements) {
      show(measurementsHiddenText);
      return;
    }
    const count = measurements.countMeasurements();
    if (count === 0) {
      show('ไม่มีเส้นที่วัดให้ลบ');
      return;
    }
    show('');
    const yes = await ctx.questions.askConfirm(
      `ลบเส้นที่วัดทั้งหมด ${count} รายการ บนทุกภาพที่เปิดอยู่? ที่บันทึกไว้ในเครื่องจะถูกลบด้วย กู้คืนไม่ได้`,
      'Clear all',
    );
    const viewport = activeImageViewport(ctx);
    if (!yes || !viewport) return;
    ctx.deps.seams.clearAllBleeds();
    measurements.clearAllMeasurements(viewport);
  };

  const calibrate = async () => {
    const { measurements } = frameFeatures();
    const viewport = activeImageViewport(ctx);
    if (!measurements || !viewport) return;
    const line = measurements.calibrationLine(viewport);
    if ('message' in line) {
      show(line.message);
      return;
    }
    const answer = await ctx.questions.askText(`เส้นนี้วัดได้ ${line.length.toFixed(1)} ${line.unit} · ความยาวจริงกี่ mm?`, '', true);
    if (answer === null) return;
    const real = parseRealLength(answer);
    if (Number.isNaN(real)) {
      show('ใส่ความยาวเป็นตัวเลข mm เช่น 25');
      return;
    }
    ctx.deps.counters.countUse('calibrate');
    measurements.calibrateByLength(viewport, line.length, real);
    show(`เทียบขนาดแล้ว: การวัดบนภาพนี้คิดจากวัตถุอ้างอิง ${real} mm · ยกเลิก: คลิกขวา → Remove calibration`);
  };

  return { deleteMeasurement, clearMeasurements, calibrate };
}
