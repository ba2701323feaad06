import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetHideNames, resetViewFlags, setViewFlags } from '../../display';
import { makeSeries, makeStudy } from '../../testing/studies';
import { makeWindow } from '../../testing/appHarness';
import type { TestWindow } from '../../testing/appHarness';
import { setPresetStorage } from '../../viewport/presets';
import { currentWindow } from '../../viewport/windowing';
import { installFeatures, resetFeatures } from '../features';
import type { MeasurementFeature } from '../features';
import { parseRealLength, presetsOf } from '.';
import type { Viewport } from './activeView';

/** A stack viewport showing a 12-bit image whose pixels run from -1024 to 3071. */
function fakeViewport(imageIds = ['img-1']) {
  let voiRange: { lower: number; upper: number } | undefined = { lower: -160, upper: 239 };
  return {
    getImageIds: () => imageIds,
    getCurrentImageId: () => imageIds[0],
    getCornerstoneImage: () => ({ minPixelValue: -1024, maxPixelValue: 3071 }),
    getProperties: () => ({ voiRange }),
    setProperties: (p: { voiRange?: typeof voiRange }) => {
      voiRange = p.voiRange ?? voiRange;
    },
    render: () => {},
  } as unknown as Viewport;
}

const ct = makeSeries('HEAD', { key: 'ct', modality: 'CT', images: 6 });
const cr = makeSeries('CHEST', { key: 'cr', modality: 'CR', images: 1 });
const mr = makeSeries('T2', { key: 'mr', modality: 'MR', images: 4 });
const studies = [makeStudy('s1', '20240101', [ct, mr]), makeStudy('s2', '20230101', [cr])];

let w: TestWindow;
let stored: Record<string, string>;

/** A window whose active cell shows `series` in a viewport. */
function withSeries(series = ct, layout: [number, number] = [1, 2]) {
  w = makeWindow({ layout });
  w.store.set({ studies, cells: w.store.state.cells.map((_, i) => (i === 0 ? series : null)), cellImages: [series.imageIds[0]] });
  const viewport = fakeViewport(series.imageIds);
  w.store.held.viewports.set(0, viewport);
  return viewport;
}

beforeEach(() => {
  stored = {};
  setPresetStorage(() => ({ getItem: (k) => stored[k] ?? null, setItem: (k, v) => void (stored[k] = v) }));
});

afterEach(() => {
  resetFeatures();
  resetViewFlags();
  resetHideNames();
});

describe('the presets the tool bar lists', () => {
  it.each([
    ['a CT: the eight CT presets on 1 to 8, the CT user preset, full range on 9', ct, null, [1, 2, 3, 4, 5, 6, 7, 8, 'mine CT', 9]],
    ['a CR: its own user preset, full range; no CT presets', cr, null, ['mine CR', 9]],
    ['MPR of a CT: the CT presets only', ct, ct, [1, 2, 3, 4, 5, 6, 7, 8]],
    ['MPR of an MR: none', ct, mr, []],
  ])('%s', (_name, series, mprSeries, expected) => {
    stored['qmx.presets'] = JSON.stringify([
      { label: 'mine CT', ww: 100, wl: 50, modality: 'CT' },
      { label: 'mine CR', ww: 3000, wl: 1500, modality: 'CR' },
    ]);
    const viewport = withSeries(series);
    w.store.set({ mpr: mprSeries ? { series: mprSeries } : null });
    expect(presetsOf(w.state(), viewport).map((p) => p.key ?? p.label)).toEqual(expected);
  });

  it('lists nothing without images', () => {
    withSeries();
    expect(presetsOf(w.state(), fakeViewport([]))).toEqual([]);
    expect(presetsOf(w.state(), undefined)).toEqual([]);
  });
});

describe('choosing tools and maximizing', () => {
  it.each([
    ['a tool of the table', 'wl', {}, 'wl', ['tool.wl'], 1],
    ['from the paired window: not counted, not sent back', 'zoom', { fromLink: true }, 'zoom', [], 0],
    ['silently (back from MPR): not counted, still told', 'pan', { silent: true }, 'pan', [], 1],
    ['an unknown id', 'lasso', {}, 'scroll', [], 0],
    ['a tool whose module is not installed', 'length', {}, 'scroll', [], 0],
    ['a tool outside the MPR set while MPR shows', 'magnify', { mpr: true }, 'scroll', [], 0],
  ])('%s', (_name, id, options: { fromLink?: boolean; silent?: boolean; mpr?: boolean }, tool, counted, sent) => {
    withSeries();
    const left = vi.fn();
    w.deps.seams.setLeftTool = left;
    if (options.mpr) w.store.set({ mpr: { series: ct } });
    w.ctx.view.selectTool(id, options.fromLink, options.silent);
    expect(w.state().tool).toBe(tool);
    expect(w.counted).toEqual(counted);
    expect(w.sent.filter((m) => m.type === 'tool')).toHaveLength(sent);
    expect(left).toHaveBeenCalledTimes(tool === 'scroll' ? 0 : 1);
  });

  it('maximizes with two cells and a plain tool, toggles back, and never in 1 × 1 or with the arrow tool', () => {
    withSeries(ct, [1, 2]);
    w.ctx.view.toggleMaximize(1);
    expect(w.state().maximized).toBe(1);
    w.ctx.view.toggleMaximize(1);
    expect(w.state().maximized).toBeNull();
    w.store.set({ tool: 'arrow' });
    w.ctx.view.toggleMaximize(0);
    expect(w.state().maximized).toBeNull();
    withSeries(ct, [1, 1]);
    w.ctx.view.toggleMaximize(0);
    expect(w.state().maximized).toBeNull();
  });

  it('steps through the series of the shown studies, stopping at the ends; an empty cell gets the first', () => {
    withSeries(ct);
    expect(w.ctx.view.stepSeries(-1)).toBe(false);
    expect(w.ctx.view.stepSeries(1)).toBe(true);
    expect(w.cellKeys()[0]).toBe('mr');
    w.ctx.view.stepSeries(1);
    expect(w.cellKeys()[0]).toBe('cr');
    expect(w.ctx.view.stepSeries(1)).toBe(false);
    w.store.set({ active: 1 });
    expect(w.ctx.view.stepSeries(-1)).toBe(true);
    expect(w.cellKeys()[1]).toBe('ct');
  });
});

describe('windows and presets', () => {
  it('applies a typed window and keeps it as a preset of the modality when named', () => {
    const viewport = withSeries(cr);
    w.ctx.view.applyTypedWindow(2000, 1000, 'Soft');
    expect(currentWindow(viewport)).toEqual({ ww: 2000, wl: 1000 });
    expect(JSON.parse(stored['qmx.presets'])).toEqual([{ label: 'Soft', ww: 2000, wl: 1000, modality: 'CR' }]);
    expect(w.state().statusText).toBe('บันทึก preset "Soft" แล้ว · อยู่ในเมนู Presets');
    expect(w.state().presetsVersion).toBe(1);
    expect(w.counted).toEqual(['use.window-typed']);
  });

  it('opens the W/L dialog with the active window, not without an image', () => {
    withSeries(ct);
    expect(w.ctx.view.askWindow()).toBe(true);
    expect(w.state().windowDialog).toEqual({ ww: 400, wl: 40 });
    w.store.held.viewports.set(0, fakeViewport([]));
    w.store.set({ windowDialog: null });
    expect(w.ctx.view.askWindow()).toBe(false);
    expect(w.state().windowDialog).toBeNull();
  });

  it('applies a digit preset when the list has it', () => {
    const viewport = withSeries(ct);
    expect(w.ctx.view.applyPreset(4)).toBe(true);
    expect(currentWindow(viewport)).toEqual({ ww: 1500, wl: -600 });
    expect(w.ctx.view.applyPreset(0)).toBe(false);
  });

  it('asks for a preset name with the modality and keeps the trimmed answer', async () => {
    withSeries(ct);
    const saving = w.ctx.view.saveWindowAsPreset();
    const asked = await w.answer('  Brain soft ');
    await saving;
    expect(asked.label).toBe('ชื่อ preset (W/L ที่เห็นตอนนี้ · ใช้กับภาพ CT)');
    expect(JSON.parse(stored['qmx.presets'])[0].label).toBe('Brain soft');
  });
});

describe('measurement commands', () => {
  const store = (over: Partial<MeasurementFeature> = {}): MeasurementFeature => ({
    deleteOnImage: () => ({ removed: 1, left: 2 }),
    countMeasurements: () => 3,
    clearAllMeasurements: vi.fn(),
    calibrationLine: () => ({ length: 24.96, unit: 'mm' }),
    calibrateByLength: vi.fn(),
    ...over,
  });

  it.each([
    ['one deleted, two left', { removed: 1, left: 2 }, 'ลบเส้นที่วัดแล้ว · เหลือบนภาพนี้ 2 · เส้นสีเขียวหนา = เส้นถัดไปที่จะลบ'],
    ['the last one deleted', { removed: 1, left: 0 }, 'ลบเส้นที่วัดบนภาพนี้หมดแล้ว'],
    ['nothing to delete', { removed: 0, left: 0 }, 'ไม่มีเส้นที่วัดบนภาพนี้ให้ลบ'],
  ])('reports a deletion: %s', (_name, result, text) => {
    withSeries();
    installFeatures({ measurements: store({ deleteOnImage: () => result }) });
    w.ctx.view.deleteMeasurement();
    expect(w.state().statusText).toBe(text);
  });

  it('refuses to delete or clear hidden measurements', async () => {
    withSeries();
    const measurements = store();
    installFeatures({ measurements });
    setViewFlags({ measurements: false });
    w.ctx.view.deleteMeasurement();
    expect(w.state().statusText).toBe('เส้นวัดซ่อนอยู่: กด แสดง › เส้นวัด ก่อน แล้วค่อยลบ');
    w.store.set({ statusText: '' });
    await w.ctx.view.clearMeasurements();
    expect(w.state().statusText).toBe('เส้นวัดซ่อนอยู่: กด แสดง › เส้นวัด ก่อน แล้วค่อยลบ');
    expect(measurements.clearAllMeasurements).not.toHaveBeenCalled();
  });

  it('clears all after the confirmation that names the count', async () => {
    withSeries();
    const measurements = store();
    installFeatures({ measurements });
    const clearing = w.ctx.view.clearMeasurements();
    const asked = await w.answer('');
    await clearing;
    expect([asked.label, asked.confirm]).toEqual(['ลบเส้นที่วัดทั้งหมด 3 รายการ บนทุกภาพที่เปิดอยู่? ที่บันทึกไว้ในเครื่องจะถูกลบด้วย กู้คืนไม่ได้', 'Clear all']);
    expect(measurements.clearAllMeasurements).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['25,5', 25.5],
    [' 25 ', 25],
    ['0', Number.NaN],
    ['-3', Number.NaN],
    ['abc', Number.NaN],
    ['', Number.NaN],
    ['1,5,0', Number.NaN],
    ['Infinity', Number.NaN],
    ['25mm', Number.NaN],
    ['1e999', Number.NaN],
    ['9'.repeat(400), Number.NaN],
  ])('reads the real length %j as %s', (text, value) => {
    expect(parseRealLength(text)).toBe(value);
  });

  it('calibrates against the line with the typed length, or says what to type', async () => {
    withSeries();
    const measurements = store();
    installFeatures({ measurements });
    let run = w.ctx.view.calibrate();
    const asked = await w.answer('25,5');
    await run;
    expect([asked.label, asked.numeric]).toEqual(['เส้นนี้วัดได้ 25.0 mm · ความยาวจริงกี่ mm?', true]);
    expect(measurements.calibrateByLength).toHaveBeenCalledWith(expect.anything(), 24.96, 25.5);
    expect(w.state().statusText).toBe('เทียบขนาดแล้ว: การวัดบนภาพนี้คิดจากวัตถุอ้างอิง 25.5 mm · ยกเลิก: คลิกขวา → Remove calibration');
    run = w.ctx.view.calibrate();
    await w.answer('0');
    await run;
    expect(w.state().statusText).toBe('ใส่ความยาวเป็นตัวเลข mm เช่น 25');
    expect(w.counted).toEqual(['use.calibrate']);
  });
});
