// The two paths that draw stack images, WebGL and the 2D canvas (used where
// OpenGL is a software rasterizer), draw the same picture: every case is
// shown in one viewport of each path with the same view, and the drawn
// pixels may differ by one grey level at most (the paths round apart). The
// files come from DCMTK (img2dcm, dcmodify) and from the page's own writer.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { removeDir, tempDir } from '../e2e/harness';
import { syntheticDicom } from '../../src/testing/syntheticDicom';
import type { SyntheticImage } from '../../src/testing/syntheticDicom';
import { imagingPageForFile } from './chromium';

const page = imagingPageForFile();
const N = 32;
let dir: string;

/** A 32 × 32 ramp of 16-bit stored values from `base` upwards. */
function ramp(base: number, extra: Partial<SyntheticImage> = {}): Uint8Array {
  const pixels = new Uint16Array(N * N);
  for (let i = 0; i < pixels.length; i++) pixels[i] = base + i * 3;
  return syntheticDicom({ rows: N, columns: N, pixels, modality: 'MR', windows: [{ center: base + 1500, width: 2400 }], ...extra });
}

/** The ramp with a VOI LUT Function set by DCMTK. */
function withVoiFunction(name: string): Uint8Array {
  const file = path.join(dir, `${name}.dcm`);
  writeFileSync(file, ramp(1000));
  execFileSync('dcmodify', ['-nb', '-i', `(0028,1056)=${name}`, file]);
  return new Uint8Array(readFileSync(file));
}

/** A colour picture made into a DICOM file by DCMTK (RGB, 8 bits a sample). */
function colour(): Uint8Array {
  const bmp = path.join(dir, 'colour.bmp');
  const file = path.join(dir, 'colour.dcm');
  execFileSync('convert', ['-size', `${N}x${N}`, 'gradient:red-blue', '-fill', 'lime', '-draw', 'rectangle 4,4 12,20', 'BMP3:' + bmp]);
  execFileSync('img2dcm', ['-i', 'BMP', bmp, file]);
  return new Uint8Array(readFileSync(file));
}

beforeAll(() => {
  dir = tempDir('vx-paths-');
});
afterAll(() => removeDir(dir));

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

type Step = [name: string, ...args: unknown[]];

/** Shows the file on one path with the given view; gives its drawn colours. */
async function drawnOn(path: 'canvas' | 'webgl', file: Uint8Array, steps: Step[], size: number): Promise<number[]> {
  return page.run<number[]>(
    `h.init();
     h.present(arg.path);
     const r = await h.admitBase64('case.dcm', arg.data);
     const id = 'vp-' + arg.path + '-' + Math.random();
     const error = await h.show(id, r.imageIds, 0, arg.size, arg.size);
     if (error) throw new Error(error);
     for (const [name, ...rest] of arg.steps) await h.op(id, name, ...rest);
     const drawn = h.drawnColour(id);
     h.disable(id);
     h.present(null);
     return drawn.rgb;`,
    { path, data: b64(file), steps, size },
  );
}

/** Largest difference of two pictures, with where it is. */
function worst(a: number[], b: number[]): { difference: number; at: number } {
  expect(a.length).toBe(b.length);
  let difference = 0;
  let at = -1;
  a.forEach((v, i) => {
    if (Math.abs(v - b[i]) > difference) {
      difference = Math.abs(v - b[i]);
      at = i;
    }
  });
  return { difference, at };
}

describe('WebGL and the 2D canvas draw the same picture', () => {
  const cases: Array<[string, () => Uint8Array, Step[], number]> = [
    ['16-bit ramp in the file window', () => ramp(30000), [], N],
    ['16-bit ramp, a narrow window, inverted', () => ramp(30000), [['setWindow', 300, 30900], ['invert']], N],
    ['MONOCHROME1', () => ramp(500, { photometric: 'MONOCHROME1' }), [], N],
    ['CT with a rescale into negative values', () => ramp(0, { modality: 'CT', rescale: { slope: 1, intercept: -1024 }, windows: [{ center: 40, width: 400 }] }), [], N],
    ['VOI LUT function SIGMOID', () => withVoiFunction('SIGMOID'), [], N],
    ['VOI LUT function LINEAR_EXACT', () => withVoiFunction('LINEAR_EXACT'), [['setWindow', 1001, 2300]], N],
    ['colour (RGB)', colour, [], N],
    ['colour, windowed and inverted', colour, [['setWindow', 128, 100], ['invert']], N],
    ['turned a quarter and flipped', () => ramp(30000), [['rotate', 90], ['flip', 'h']], N],
    ['magnified 2.5 times, smoothed, nothing clipped', () => ramp(1000, { windows: [{ center: 3000, width: 8000 }] }), [], 80],
    // values are smoothed before the window, as the texture does: the clipped edges are as sharp as WebGL's
    ['magnified 2.5 times, smoothed, a narrow window that clips', () => ramp(1000), [['setWindow', 60, 2000]], 80],
    ['shrunk to half, smoothed', () => ramp(1000), [], 16],
    // three times: no canvas pixel's centre falls on the border of two image pixels
    ['magnified 3 times, nearest pixel, a narrow window', () => ramp(1000), [['nearest'], ['setWindow', 400, 2000]], 96],
    ['zoomed and panned off centre', () => ramp(30000), [['zoomBy', 1.5], ['panBy', 7, -5]], N],
    // each frame puts only where the image was and is: the place it left must turn black
    ['shrunk, then moved twice across the canvas', () => ramp(30000), [['zoomBy', 0.5], ['panBy', 10, 6], ['panBy', -14, 5]], 48],
    ['sharpened (drawn by WebGL on both)', () => ramp(30000), [['filter', 'sharpen2']], N],
  ];

  it.each(cases)('%s', async (_name, file, steps, size) => {
    const bytes = file();
    const webgl = await drawnOn('webgl', bytes, steps, size);
    const canvas = await drawnOn('canvas', bytes, steps, size);
    expect(worst(canvas, webgl).difference).toBeLessThanOrEqual(1);
    // a picture, not an empty canvas on both
    expect(new Set(webgl).size).toBeGreaterThan(2);
  });
});
