// The 3D view's MIP preset in the real program shows the maximum intensity
// projection of the volume: a generated CT (a body of soft tissue, a 700 HU
// spine, a contrast vessel that wanders across the slices) seen from the
// front in 3D with the "MIP" preset matches the projection computed here
// from the same voxels, the brightest value along each front-to-back line
// through the preset's grey ramp.
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ctPixels } from '../../src/testing/syntheticDicom';
import type { Program } from './harness';
import { launchWithSeries, writeSeries } from './seriesFixture';

let program: Program;
let close: () => Promise<void>;
const size = 64;
const slices = 48;
const poll = <T>(read: () => Promise<T>, timeout = 60_000) => expect.poll(read, { timeout, interval: 200 });
const stored = Array.from({ length: slices }, (_, k) => ctPixels(size, k));

/** The grey of the "CT-MIP" preset (white, with an opacity from 0 at −637.62 HU to 1 at 700 HU, over black). */
const presetGrey = (hu: number) => Math.min(1, Math.max(0, (hu + 637.62) / (700 + 637.62)));

/** The projection along the front-to-back axis (y): one row per slice, one column per x. */
function expectedMip(): number[][] {
  return stored.map((pixels) =>
    Array.from({ length: size }, (_, x) => {
      let top = -Infinity;
      for (let y = 0; y < size; y++) top = Math.max(top, pixels[y * size + x] - 1024);
      return presetGrey(top);
    }),
  );
}

function correlation(a: number[], b: number[]): number {
  const mean = (v: number[]) => v.reduce((s, x) => s + x, 0) / v.length;
  const [ma, mb] = [mean(a), mean(b)];
  let ab = 0;
  let aa = 0;
  let bb = 0;
  for (let i = 0; i < a.length; i++) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) ** 2;
    bb += (b[i] - mb) ** 2;
  }
  return ab / Math.sqrt(aa * bb);
}

/** The 3D canvas as grey values (0 to 1), row by row, and the box of what is not black. */
const renderedGrey = () =>
  program.eval<{ width: number; height: number; grey: number[]; box: number[] }>(`
    const canvas = document.querySelector('.mpr-3d canvas');
    const c = document.createElement('canvas');
    c.width = canvas.width; c.height = canvas.height;
    const g = c.getContext('2d');
    g.drawImage(canvas, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const grey = [];
    let x0 = 1e9, x1 = -1, y0 = 1e9, y1 = -1;
    for (let y = 0; y < c.height; y++) for (let x = 0; x < c.width; x++) {
      const v = d[(y * c.width + x) * 4] / 255;
      grey.push(v);
      if (v > 0.04) { x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y); }
    }
    return { width: c.width, height: c.height, grey, box: [x0, y0, x1, y1] };`);

beforeAll(async () => {
  ({ program, close } = await launchWithSeries('vx-e2e-mpr-mip-', (d) =>
    writeSeries(path.join(d, 'ct'), { slices, size, spacing: 1, step: 1, value: (x, y, k) => stored[k][y * size + x] }),
  ));
});

afterAll(() => close?.());

describe('the 3D MIP', () => {
  it('is the maximum intensity projection of the volume', async () => {
    const click = (selector: string, text: string) =>
      program.eval<boolean>(`const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((x) => x.textContent.trim() === ${JSON.stringify(text)});
        if (!b || b.disabled) return false; b.click(); return true;`);
    await poll(() => click('.toolbar button', 'MPR')).toBe(true);
    await poll(() => program.eval<string>(`return document.querySelector('.mpr-view')?.dataset.loaded ?? '';`)).toBe(`${slices}/${slices}`);
    await poll(() => click('.mpr-header button', '3D')).toBe(true);
    await poll(() => program.eval<boolean>(`return !!document.querySelector('[aria-label="3D preset"]');`)).toBe(true);
    await program.eval(`const s = document.querySelector('[aria-label="3D preset"]');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'CT-MIP');
      s.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    await poll(() => program.eval<string>(`return document.querySelector('.mpr-3d .mpr-label').textContent;`)).toBe('3D · MIP');

    // The body reaches from the first slice to the last; across, it spans what its widest line does.
    const mip = expectedMip();
    const columns = mip[0].map((_, x) => mip.some((row) => row[x] > 0.04));
    const [first, last] = [columns.indexOf(true), columns.lastIndexOf(true)];
    const compare = async () => {
      const shot = await renderedGrey();
      const [x0, y0, x1, y1] = shot.box;
      if (x1 < 0) return 0;
      const seen: number[] = [];
      const wanted: number[] = [];
      for (let k = 0; k < slices; k++) {
        for (let x = first; x <= last; x++) {
          // the middle of voxel column x and slice k, where the box of the body was drawn
          const px = Math.round(x0 + ((x + 0.5 - first) / (last + 1 - first)) * (x1 - x0));
          const py = Math.round(y0 + ((k + 0.5) / slices) * (y1 - y0));
          seen.push(shot.grey[py * shot.width + px]);
          wanted.push(mip[k][x]);
        }
      }
      return correlation(seen, wanted);
    };
    await poll(compare).toBeGreaterThanOrEqual(0.98);
  });
});
