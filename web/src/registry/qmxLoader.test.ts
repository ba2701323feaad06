import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cornerstoneImaging, setImagingLibrary } from './imaging';
import type { DecodedImage, ImagingLibrary } from './imaging';
import { clearOverlays, keepOverlayPlanes, overlayPixelsOf } from './overlays';
import { loadWithVoiFix } from './qmxLoader';

let voiFunction: unknown;
let failure: unknown;
const requested: string[] = [];

function image(): DecodedImage {
  const pixels = new Uint16Array([1, 2, 3, 4]);
  return { rows: 2, columns: 2, color: false, minPixelValue: 1, maxPixelValue: 4, voiLUTFunction: 'LINEAR', getPixelData: () => pixels };
}

const fake: ImagingLibrary = {
  ...cornerstoneImaging,
  naturalized: (id) => (id === 'qmx:1' ? { VOILUTFunction: voiFunction } : undefined),
  loadImage: (id) => {
    requested.push(id);
    return { promise: failure === undefined ? Promise.resolve(image()) : Promise.reject(failure) };
  },
};
let previous: ImagingLibrary;

beforeEach(() => {
  previous = setImagingLibrary(fake);
  failure = undefined;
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
});
