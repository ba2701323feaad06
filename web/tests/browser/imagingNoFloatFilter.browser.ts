// A graphics stack that filters neither 16-bit normalized nor 32-bit float
// textures (as some WebKitGTK set-ups): 16-bit images still draw exactly.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { syntheticDicom } from '../../src/testing/syntheticDicom';
import { openImagingPage, type ImagingPage } from './chromium';

let opened: ImagingPage;

beforeAll(async () => {
  // WebGL without filtering of 16-bit normalized and 32-bit float textures.
  opened = await openImagingPage(() => {
    const hidden = new Set(['OES_texture_float_linear', 'EXT_texture_norm16']);
    for (const type of [WebGL2RenderingContext, WebGLRenderingContext]) {
      const getExtension = type.prototype.getExtension;
      type.prototype.getExtension = function (this: WebGLRenderingContext, name: string) {
        return hidden.has(name) ? null : getExtension.call(this, name);
      } as typeof getExtension;
      const supported = type.prototype.getSupportedExtensions;
      type.prototype.getSupportedExtensions = function (this: WebGLRenderingContext) {
        return (supported.call(this) ?? []).filter((name) => !hidden.has(name));
      };
    }
  });
});

afterAll(async () => {
  await opened?.close();
  expect(opened.errors).toEqual([]);
});

it('draws a 16-bit image with values far above 2048 exactly, also after reset', async () => {
  const pixels = new Uint16Array(32 * 32);
  for (let i = 0; i < pixels.length; i++) pixels[i] = 30000 + i;
  const data = Buffer.from(syntheticDicom({ rows: 32, columns: 32, pixels, modality: 'MR', windows: [{ center: 30128, width: 256 }] })).toString('base64');
  const result = await opened.page.evaluate(async (file) => {
    const h = (window as unknown as { __imaging: Record<string, (...a: unknown[]) => unknown> }).__imaging;
    h.init();
    const caps = h.capabilities() as { floatLinear: boolean; norm16Linear: boolean };
    const record = (await h.admitBase64('ramp.dcm', file)) as { imageIds: string[] };
    await h.show('ramp', record.imageIds, 0, 32, 32);
    const first = (h.drawn('ramp') as { red: number[] }).red;
    await h.op('ramp', 'rotate', 90);
    await h.op('ramp', 'reset');
    return { caps, first, reset: (h.drawn('ramp') as { red: number[] }).red };
  }, data);
  expect([result.caps.floatLinear, result.caps.norm16Linear]).toEqual([false, false]);
  const expected = Array.from({ length: 1024 }, (_, i) => Math.min(255, i));
  expect(result.first).toEqual(expected);
  expect(result.reset).toEqual(expected);
});
