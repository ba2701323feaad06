import { utilities as coreUtilities } from '@cornerstonejs/core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cornerstoneImaging, setImagingLibrary } from './imaging';
import type { DecodedImage, ImagingLibrary } from './imaging';
import { clearOverlays, keepOverlayPlanes, overlayPixelsOf } from './overlays';
import { loadWithVoiFix } from './qmxLoader';

let voiFunction: unknown;
let failure: unknown;
let decoded: Partial<DecodedImage>;
let fileWindow: boolean;
const requested: string[] = [];

function image(): DecodedImage {
  const pixels = new Uint16Array([1, 2, 3, 4]);
  return { rows: 2, columns: 2, color: false, minPixelValue: 1, maxPixelValue: 4, voiLUTFunction: 'LINEAR', getPixelData: () => pixels, ...decoded };
}

const fake: ImagingLibrary = {
  ...cornerstoneImaging,
  naturalized: (id) => (id === 'qmx:1' ? { VOILUTFunction: voiFunction } : undefined),
  hasFileWindow: () => fileWindow,
  loadImage: (id) => {
    requested.push(id);
    return { promise: failure === undefined ? Promise.resolve(image()) : Promise.reject(failure) };
  },
};
let previous: ImagingLibrary;

beforeEach(() => {
  previous = setImagingLibrary(fake);
  failure = undefined;
  decoded = {};
  fileWindow = false;
  voiFunction = undefined;
  requested.length = 0;
});
afterEach(() => {
  setImagingLibrary(previous);
  clearOverlays();
});

describe('loadWithVoiFix', () => {
  it.each([
    ['sigmoid ', 'SIGMOID'],
    ['LINEAR_EXACT', 'LINEAR_EXACT'],
    [['linear', 'SIGMOID'], 'LINEAR'],
    ['LOG', undefined],
    [undefined, undefined],
  ])('passes VOI LUT Function %j as %j', async (stored, passed) => {
    voiFunction = stored;
    const loaded = await loadWithVoiFix('qmx:1?frame=2', {}).promise;
    expect(requested).toEqual(['qmx:1?frame=2']);
    expect(loaded.voiLUTFunction).toBe(passed);
  });

  it('burns the overlays of the object into the loaded frame', async () => {
    keepOverlayPlanes('qmx:1', [{ rows: 1, columns: 1, top: 0, left: 0, frames: 1, bits: new Uint8Array([1]) }]);
    const loaded = await loadWithVoiFix('qmx:1?frame=1').promise;
    expect(overlayPixelsOf(loaded)).toBeDefined();
    expect(loaded.getPixelData()[0]).toBe(4);
  });

  it('fails through its promise when the library throws at once (an id without metadata)', async () => {
    const throwing: ImagingLibrary = {
      ...fake,
      loadImage: () => {
        throw new Error('no NATURALIZED cache');
      },
    };
    setImagingLibrary(throwing);
    const load = loadWithVoiFix('qmx:404');
    await expect(load.promise).rejects.toThrow('no NATURALIZED cache');
  });

  it('passes a load failure through unchanged', async () => {
    failure = { error: new Error('decode failed') };
    await expect(loadWithVoiFix('qmx:1').promise).rejects.toBe(failure);
  });

  const doseGrid = { preScale: { scaled: true, scalingParameters: { modality: 'RTDOSE', doseGridScaling: 2e-5 } } };
  /** The range the engine draws from the loaded image's window. */
  const engineRange = (image: DecodedImage) =>
    coreUtilities.windowLevel.toLowHighRange(image.windowWidth as number, image.windowCenter as number, image.voiLUTFunction as never);

  it.each([
    // what, decoded image, the file gives its window, VOI LUT Function, range drawn
    ["an RT dose's own W 0.5 · L 1 Gy covers 0.75 to 1.25 Gy (not turned over to 0.75 to 0.25)", { ...doseGrid, windowWidth: 0.5, windowCenter: 1 }, true, undefined, [0.75, 1.25]],
    ["an RT dose without a window of its own keeps the engine's 0.80 to 1.25 Gy", { ...doseGrid, windowWidth: 1.45, windowCenter: 1.525 }, false, undefined, [0.8, 1.25]],
    ['a CT window stays the integer window', { windowWidth: 400, windowCenter: 40 }, true, undefined, [-160, 239]],
    ['an exact window is left to the engine', { ...doseGrid, windowWidth: 0.5, windowCenter: 1 }, true, 'LINEAR_EXACT', [0.75, 1.25]],
  ])('places the window in the steps of the values: %s', async (_, image, fromFile, voi, [lower, upper]) => {
    decoded = image;
    fileWindow = fromFile as boolean;
    voiFunction = voi;
    const range = engineRange(await loadWithVoiFix('qmx:1').promise);
    expect(range.lower).toBeCloseTo(lower as number, 4);
    expect(range.upper).toBeCloseTo(upper as number, 4);
  });
});
