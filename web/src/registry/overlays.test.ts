import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { quickHeader } from '../dicom/quickHeader';
import type { OverlayPlane } from '../dicom/quickHeader';
import { fixture } from '../testing/fixtures';
import { cornerstoneImaging, setImagingLibrary } from './imaging';
import type { DecodedImage, ImagingLibrary } from './imaging';
import {
  burnOverlays,
  clearOverlays,
  keepOverlayPlanes,
  overlayPixelsOf,
  refreshViewportOverlays,
  setOverlaysShown,
} from './overlays';

function plane(rows: number, columns: number, frames: number, on: (f: number, r: number, c: number) => boolean, top = 0, left = 0): OverlayPlane {
  const bits = new Uint8Array(Math.ceil((rows * columns * frames) / 8));
  for (let f = 0; f < frames; f++)
    for (let r = 0; r < rows; r++)
      for (let c = 0; c < columns; c++) {
        if (!on(f, r, c)) continue;
        const b = f * rows * columns + r * columns + c;
        bits[b >> 3] |= 1 << (b & 7);
      }
  return { rows, columns, top, left, frames, bits };
}

function greyImage(rows: number, columns: number, fill = (i: number) => i, extra: Partial<DecodedImage> = {}): DecodedImage {
  const pixels = Int16Array.from({ length: rows * columns }, (_, i) => fill(i));
  return {
    rows,
    columns,
    color: false,
    minPixelValue: Math.min(...pixels),
    maxPixelValue: Math.max(...pixels),
    getPixelData: () => pixels,
    ...extra,
  };
}

function rgbaImage(rows: number, columns: number): DecodedImage {
  const pixels = Uint8Array.from({ length: rows * columns * 4 }, (_, i) => i % 200);
  return { rows, columns, color: true, minPixelValue: 0, maxPixelValue: 199, getPixelData: () => pixels };
}

const cached = new Map<string, DecodedImage>();
const fakeLibrary: ImagingLibrary = { ...cornerstoneImaging, cachedImage: (id) => cached.get(id) };
let previous: ImagingLibrary;

beforeEach(() => {
  previous = setImagingLibrary(fakeLibrary);
  setOverlaysShown(true);
});
afterEach(() => {
  setImagingLibrary(previous);
  clearOverlays();
  cached.clear();
});

describe('readOverlays', () => {
  it('reads the origin as zero-based top and left, and the overlay frames', () => {
    expect(quickHeader(fixture('pixels/overlay.dcm'))!.overlays).toEqual([
      { rows: 4, columns: 4, top: 2, left: 4, frames: 1, bits: expect.any(Uint8Array) },
    ]);
    expect(quickHeader(fixture('pixels/overlay-multiframe.dcm'))!.overlays[0]).toMatchObject({ rows: 8, columns: 8, frames: 3, top: 0, left: 0 });
    expect(quickHeader(fixture('syntax/explicit-le.dcm'))!.overlays).toEqual([]);
  });
});

describe('burning overlays', () => {
  it('puts the first bit of an overlay at origin (1,1) on the top-left pixel and paints the largest value', () => {
    keepOverlayPlanes('qmx:1', [plane(2, 2, 1, (_f, r, c) => r === 0 && c === 0)]);
    const image = greyImage(4, 4, (i) => i * 10);
    burnOverlays('qmx:1', image);
    expect(Array.from(overlayPixelsOf(image)!.at)).toEqual([0]);
    expect(image.getPixelData()[0]).toBe(150);
  });

  it('clips an overlay larger than the image, and places an offset one', () => {
    keepOverlayPlanes('qmx:2', [plane(6, 6, 1, () => true, 2, 3)]);
    const image = greyImage(4, 4);
    burnOverlays('qmx:2', image);
    expect(Array.from(overlayPixelsOf(image)!.at)).toEqual([11, 15]);
  });

  it('paints the smallest value on an inverted (MONOCHROME1) image and 255 on a colour one', () => {
    keepOverlayPlanes('qmx:3', [plane(1, 1, 1, () => true)]);
    const mono1 = greyImage(2, 2, (i) => 100 + i, { photometricInterpretation: 'MONOCHROME1' });
    burnOverlays('qmx:3', mono1);
    expect(overlayPixelsOf(mono1)!.white).toBe(100);

    keepOverlayPlanes('qmx:4', [plane(1, 2, 1, (_f, _r, c) => c === 1)]);
    const rgba = rgbaImage(1, 2);
    const before = Array.from(rgba.getPixelData()).slice(4, 8);
    burnOverlays('qmx:4', rgba);
    expect(Array.from(overlayPixelsOf(rgba)!.was)).toEqual(before.slice(0, 3));
    expect(Array.from(rgba.getPixelData()).slice(4, 8)).toEqual([255, 255, 255, before[3]]);
  });

  it.each([
    ['a one-frame overlay on every frame', 1, 'qmx:5?frame=4', 0],
    ['frame 2 of a 3-frame overlay', 3, 'qmx:5?frame=2', 1],
    ['the last overlay frame for later image frames', 3, 'qmx:5?frame=5', 2],
  ])('shows %s', (_name, frames, imageId, overlayFrame) => {
    keepOverlayPlanes('qmx:5', [plane(3, 3, frames, (f, r, c) => r === f && c === f)]);
    const image = greyImage(3, 3);
    burnOverlays(imageId, image);
    expect(Array.from(overlayPixelsOf(image)!.at)).toEqual([overlayFrame * 3 + overlayFrame]);
  });

  it('burns once, and does nothing without planes', () => {
    const plain = greyImage(2, 2);
    burnOverlays('qmx:6', plain);
    expect(overlayPixelsOf(plain)).toBeUndefined();
    keepOverlayPlanes('qmx:7', [plane(1, 1, 1, () => true)]);
    const image = greyImage(2, 2, (i) => i + 1);
    burnOverlays('qmx:7', image);
    const first = overlayPixelsOf(image);
    burnOverlays('qmx:7', image);
    expect(overlayPixelsOf(image)).toBe(first);
    expect(Array.from(first!.was)).toEqual([1, 1, 1]);
  });
});

describe('showing and hiding', () => {
  it('restores the exact values when hidden and paints again when shown', () => {
    keepOverlayPlanes('qmx:8', [plane(2, 2, 1, (_f, r, c) => r === c)]);
    const image = greyImage(2, 2, (i) => -5 + i * 3);
    const original = Array.from(image.getPixelData());
    cached.set('qmx:8', image);
    burnOverlays('qmx:8', image);
    setOverlaysShown(false);
    expect(Array.from(image.getPixelData())).toEqual(original);
    setOverlaysShown(true);
    expect(Array.from(image.getPixelData())).toEqual([4, original[1], original[2], 4]);
  });

  it('drops images the cache no longer holds', () => {
    keepOverlayPlanes('qmx:9', [plane(1, 1, 1, () => true)]);
    const image = greyImage(1, 1, () => 3);
    burnOverlays('qmx:9', image);
    setOverlaysShown(false);
    cached.set('qmx:9', image);
    setOverlaysShown(true);
    expect(image.getPixelData()[0]).toBe(3);
  });

  it('writes the current state into a viewport and renders it', () => {
    keepOverlayPlanes('qmx:10', [plane(1, 1, 1, () => true)]);
    const image = greyImage(1, 2, (i) => i + 7);
    cached.set('qmx:10', image);
    burnOverlays('qmx:10', image);
    setOverlaysShown(false);
    const scalars = Float32Array.from([7, 8]);
    const calls: string[] = [];
    refreshViewportOverlays({
      getCurrentImageId: () => 'qmx:10',
      getImageData: () => ({
        imageData: {
          getPointData: () => ({ getScalars: () => ({ getData: () => scalars, modified: () => calls.push('scalars') }) }),
          modified: () => calls.push('image'),
        },
      }),
      render: () => calls.push('render'),
    });
    expect(Array.from(scalars)).toEqual([7, 8]);
    expect(calls).toEqual(['scalars', 'image', 'render']);
    setOverlaysShown(true);
    refreshViewportOverlays({
      getCurrentImageId: () => 'qmx:10',
      getImageData: () => ({
        imageData: {
          getPointData: () => ({ getScalars: () => ({ getData: () => scalars, modified: () => {} }) }),
          modified: () => {},
        },
      }),
      render: () => {},
    });
    expect(Array.from(scalars)).toEqual([8, 8]);
  });
});
