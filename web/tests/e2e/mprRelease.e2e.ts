// MPR and 3D give back what they took, in the real program: a CT whose
// images are all in the cache is opened in MPR (and in 3D), then closed, a
// few times over. After every close the page holds what it held before the
// first: no volume, the grid's viewports only, the same cached bytes, tool
// groups, annotations and listeners on the imaging library's events, and
// no volume texture left in the WebGL context (counted here, at the WebGL
// calls, as the textures of three dimensions made and not deleted); and
// each opening after a close still draws its planes and its 3D picture.
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Program } from './harness';
import { launchWithSeries, writeSeries } from './seriesFixture';

let program: Program;
let close: () => Promise<void>;
const slices = 30;
const poll = <T>(read: () => Promise<T>, timeout = 60_000) => expect.poll(read, { timeout, interval: 100 });

// Three-dimensional textures of the WebGL context, counted as they are made and deleted.
const countTextures = `if (!window.__volumeTextures) {
    const live = new Map();
    const bound = new Map();
    let unit = 0;
    const P = WebGL2RenderingContext.prototype;
    const activeTexture = P.activeTexture, bindTexture = P.bindTexture, texStorage3D = P.texStorage3D, texImage3D = P.texImage3D, deleteTexture = P.deleteTexture;
    P.activeTexture = function (u) { unit = u; return activeTexture.call(this, u); };
    P.bindTexture = function (target, texture) { bound.set(unit + ':' + target, texture); return bindTexture.call(this, target, texture); };
    const made = (target, w, h, d) => { const t = bound.get(unit + ':' + target); if (t) live.set(t, w * h * d); };
    P.texStorage3D = function (target, levels, format, w, h, d) { made(target, w, h, d); return texStorage3D.apply(this, arguments); };
    P.texImage3D = function (target, level, format, w, h, d) { made(target, w, h, d); return texImage3D.apply(this, arguments); };
    P.deleteTexture = function (texture) { live.delete(texture); return deleteTexture.call(this, texture); };
    window.__volumeTextures = () => ({ count: live.size, voxels: [...live.values()].reduce((a, b) => a + b, 0) });
  }
  return true;`;

const held = () =>
  program.eval<Record<string, number>>(`return { ...window.__qmxApp.resources(), textureVoxels: window.__volumeTextures().voxels };`);
// Whether a canvas of the view shows a picture (the WebGL state the previous close left behind still draws).
const shows = (selector: string) =>
  program.eval<boolean>(`const canvas = document.querySelector(${JSON.stringify(selector)});
    if (!canvas || !canvas.width) return false;
    const c = document.createElement('canvas'); c.width = 64; c.height = 64;
    const g = c.getContext('2d'); g.drawImage(canvas, 0, 0, 64, 64);
    return g.getImageData(0, 0, 64, 64).data.some((v, i) => i % 4 !== 3 && v > 20);`);
const click = (selector: string, text: string) =>
  program.eval<boolean>(`const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((x) => x.textContent.trim() === ${JSON.stringify(text)});
    if (!b || b.disabled) return false; b.click(); return true;`);

beforeAll(async () => {
  ({ program, close } = await launchWithSeries('vx-e2e-mpr-release-', (d) =>
    writeSeries(path.join(d, 'ct'), { slices, size: 64, spacing: 1, step: 1, value: (x, y, k) => 1024 + (Math.hypot(x - 32, y - 32) < 10 + (k % 5) ? 700 : 40) }),
  ));
  await program.eval(countTextures);
});

afterAll(() => close?.());

describe('MPR and 3D closed again', () => {
  it('leave the page holding what it held before they opened, every time', async () => {
    // The stack has every image in the cache, so the volume adds none of its own;
    // what the page holds is taken once it has stayed the same for a second
    // (listeners of the stack's last loads go a moment after its images are in).
    await poll(async () => {
      const first = JSON.stringify(await held());
      await new Promise((r) => setTimeout(r, 1000));
      return (await held()).cachedBytes > 0 && first === JSON.stringify(await held());
    }).toBe(true);
    const before = await held();
    expect(before).toMatchObject({ volumes: 0, textureVoxels: 0 });

    for (const withThreeD of [true, false, true]) {
      await poll(() => click('.toolbar button', 'MPR')).toBe(true);
      await poll(() => program.eval<string>(`return document.querySelector('.mpr-view')?.dataset.loaded ?? '';`)).toBe(`${slices}/${slices}`);
      // drawn: the volume is a texture now
      await poll(async () => (await held()).textureVoxels).toBe(64 * 64 * slices);
      expect((await held()).volumes).toBe(1);
      await poll(() => shows('.mpr-view canvas')).toBe(true);
      if (withThreeD) {
        expect(await click('.mpr-header button', '3D')).toBe(true);
        await poll(() => shows('.mpr-3d canvas')).toBe(true);
      }
      expect(await click('.mpr-header button', 'Exit MPR')).toBe(true);
      await poll(() => program.eval<boolean>(`return !!document.querySelector('.mpr-view');`)).toBe(false);
      await poll(held).toEqual(before);
    }
  });
});
