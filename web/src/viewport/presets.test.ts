import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cornerstoneImaging, setImagingLibrary } from '../registry/imaging';
import type { ImagingLibrary, Naturalized } from '../registry/imaging';
import { deletePreset, presetsFor, presetsKey, readUserPresets, savePreset, setPresetStorage } from './presets';
import type { PresetViewport, WindowPreset } from './presets';

let stored: string | null;
let failWrites = false;
let metadata: Record<string, Naturalized> = {};
let previousLibrary: ImagingLibrary;
let previousStorage: ReturnType<typeof setPresetStorage>;

beforeEach(() => {
  stored = null;
  failWrites = false;
  metadata = {};
  previousStorage = setPresetStorage(() => ({
    getItem: (key) => (key === presetsKey ? stored : null),
    setItem: (key, value) => {
      if (failWrites) throw new Error('quota');
      if (key === presetsKey) stored = value;
    },
  }));
  previousLibrary = setImagingLibrary({ ...cornerstoneImaging, naturalized: (id) => metadata[id] });
});
afterEach(() => {
  setPresetStorage(previousStorage);
  setImagingLibrary(previousLibrary);
});

const doseGrid = { preScale: { scaled: true, scalingParameters: { modality: 'RTDOSE', doseGridScaling: 2e-5 } } };

function viewport(
  imageId = 'qmx:1?frame=2',
  min = -1024,
  max = 3071,
  voiRange?: { lower: number; upper: number },
  scaling: Partial<typeof doseGrid> = {},
): PresetViewport {
  return {
    getCurrentImageId: () => imageId,
    getCornerstoneImage: () => ({ minPixelValue: min, maxPixelValue: max, ...scaling }),
    getProperties: () => ({ voiRange }),
    setProperties: () => {},
    render: () => {},
  } as unknown as PresetViewport;
}

const short = (list: WindowPreset[]) => list.map((p) => [p.group, p.label, p.ww, p.wl, p.key ?? null, p.own ?? null]);

describe('presetsFor', () => {
  it('on CT: the eight CT presets on 1 to 8, the file windows without keys, full range on 9', () => {
    metadata['qmx:1'] = { WindowCenter: [40, 300], WindowWidth: [400, 1500], WindowCenterWidthExplanation: ['SOFT', 'BONE'] };
    expect(short(presetsFor(viewport(), 'CT'))).toEqual([
      ['CT', 'Brain', 80, 40, 1, null],
      ['CT', 'Subdural', 200, 75, 2, null],
      ['CT', 'Stroke', 40, 40, 3, null],
      ['CT', 'Lung', 1500, -600, 4, null],
      ['CT', 'Mediastinum', 350, 50, 5, null],
      ['CT', 'Abdomen', 400, 50, 6, null],
      ['CT', 'Liver', 150, 30, 7, null],
      ['CT', 'Bone', 2700, 900, 8, null],
      ['From file', 'SOFT', 400, 40, null, null],
      ['From file', 'BONE', 1500, 300, null, null],
      ['From file', 'Full range', 4096, 1024, 9, null],
    ]);
  });

  it('on MR: the first width serves extra centres, a zero width is skipped, only the first eight windows get keys', () => {
    metadata['qmx:1'] = {
      WindowCenter: [10, 20, 30, 40, 50, 60, 70, 80, 90, 100],
      WindowWidth: [5, 0, 7],
    };
    const list = presetsFor(viewport('qmx:1?frame=2', 0, 255), 'MR');
    expect(short(list)).toEqual([
      ['From file', 'Window 1', 5, 10, 1, null],
      ['From file', 'Window 3', 7, 30, 3, null],
      ['From file', 'Window 4', 5, 40, 4, null],
      ['From file', 'Window 5', 5, 50, 5, null],
      ['From file', 'Window 6', 5, 60, 6, null],
      ['From file', 'Window 7', 5, 70, 7, null],
      ['From file', 'Window 8', 5, 80, 8, null],
      ['From file', 'Window 9', 5, 90, null, null],
      ['From file', 'Window 10', 5, 100, null, null],
      ['From file', 'Full range', 256, 128, 9, null],
    ]);
  });

  it('reads a single stored window and skips a centre that is not a number', () => {
    metadata['qmx:1'] = { WindowCenter: 'abc', WindowWidth: 10 };
    expect(presetsFor(viewport(), 'CR').filter((p) => p.label !== 'Full range')).toEqual([]);
    metadata['qmx:1'] = { WindowCenter: 128, WindowWidth: 256 };
    expect(short(presetsFor(viewport(), 'CR'))[0]).toEqual(['From file', 'Window 1', 256, 128, 1, null]);
  });

  it('gives an RT dose its full range in gray: 0.80 to 1.25 Gy is W 0.45 · L 1.025', () => {
    const full = presetsFor(viewport('qmx:1', 0.8, 1.25, undefined, doseGrid), 'RTDOSE').find((p) => p.label === 'Full range')!;
    expect(full.ww).toBeCloseTo(0.45, 4);
    expect(full.wl).toBeCloseTo(1.025, 4);
  });

  it('has no full range for a flat image, and nothing without an image', () => {
    expect(presetsFor(viewport('qmx:1', 7, 7), 'MR')).toEqual([]);
    expect(presetsFor(undefined, 'CT')).toEqual([]);
    const noImage = { ...viewport(), getCornerstoneImage: () => undefined } as unknown as PresetViewport;
    expect(presetsFor(noImage, 'CT')).toEqual([]);
  });

  it('shows user presets of the same modality only, with their stored index and no key', () => {
    stored = JSON.stringify([
      { label: 'Chest CR', ww: 3000, wl: 1500, modality: 'CR' },
      { label: 'Temporal bone', ww: 4000, wl: 700, modality: 'CT' },
      { label: 'Any', ww: 100, wl: 50 },
    ]);
    expect(short(presetsFor(viewport(), 'CT')).filter((p) => p[0] === 'My presets')).toEqual([['My presets', 'Temporal bone', 4000, 700, null, 1]]);
    expect(short(presetsFor(viewport(), undefined)).filter((p) => p[0] === 'My presets')).toEqual([['My presets', 'Any', 100, 50, null, 2]]);
  });
});

describe('stored user presets', () => {
  it('skips only the entries that do not read as presets', () => {
    stored = JSON.stringify([
      { ww: 10, wl: 5, modality: 'CT' },
      { label: 'ok', ww: 10, wl: 5, modality: 'CT' },
      { label: 'zero', ww: 0, wl: 5 },
      { label: 'text', ww: '10', wl: 5 },
      { label: 'inf', ww: 10, wl: null },
      null,
      { label: 'no modality', ww: 1, wl: -5 },
    ]);
    expect(readUserPresets()).toEqual([
      { preset: { label: 'ok', ww: 10, wl: 5, modality: 'CT' }, index: 1 },
      { preset: { label: 'no modality', ww: 1, wl: -5, modality: '' }, index: 6 },
    ]);
  });

  it.each(['not json', '{"label":"x"}', '42'])('reads %j as an empty list', (text) => {
    stored = text;
    expect(readUserPresets()).toEqual([]);
  });

  it('saves the current window rounded, in order, and deletes by stored index', () => {
    expect(savePreset(viewport('qmx:1', 0, 1, { lower: 9.6, upper: 60.2 }), 'MR', 'Soft')).toBe(true);
    expect(savePreset(viewport('qmx:1', 0, 1, { lower: -160, upper: 239 }), undefined, 'Plain')).toBe(true);
    expect(JSON.parse(stored!)).toEqual([
      { label: 'Soft', ww: 52, wl: 35, modality: 'MR' },
      { label: 'Plain', ww: 400, wl: 40, modality: '' },
    ]);
    deletePreset(0);
    deletePreset(5);
    expect(JSON.parse(stored!)).toEqual([{ label: 'Plain', ww: 400, wl: 40, modality: '' }]);
  });

  it.each([
    // what, view, stored width and level
    ['an RT dose window of 0.45 Gy keeps its hundredths (whole numbers would make it 0 and lose it)', viewport('qmx:1', 0.8, 1.25, { lower: 0.8, upper: 1.25 }, doseGrid), 0.45, 1.03],
    ['a window narrower than 10 keeps the tenths the corner shows', viewport('qmx:1', 0, 1, { lower: 10, upper: 10.2 }), 1.2, 10.6],
  ])('saves the window as the corner shows it: %s', (_, view, ww, wl) => {
    expect(savePreset(view, 'RTDOSE', 'Seen')).toBe(true);
    expect(readUserPresets().map((p) => p.preset)).toEqual([{ label: 'Seen', ww, wl, modality: 'RTDOSE' }]);
  });

  it('saves nothing without a window or a label, and ignores a failing write', () => {
    expect(savePreset(viewport(), 'CT', 'x')).toBe(false);
    expect(savePreset(viewport('qmx:1', 0, 1, { lower: 0, upper: 10 }), 'CT', '')).toBe(false);
    failWrites = true;
    expect(() => savePreset(viewport('qmx:1', 0, 1, { lower: 0, upper: 10 }), 'CT', 'x')).not.toThrow();
    expect(stored).toBeNull();
  });
});
