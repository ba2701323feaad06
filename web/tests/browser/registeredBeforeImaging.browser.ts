// Files can be registered before the imaging engine first starts (a folder
// given at start, files dropped while the page's first picture is still being
// drawn): their images must still decode once it has started.
import { expect, it } from 'vitest';
import { syntheticDicom } from '../../src/testing/syntheticDicom';
import { imagingPageForFile } from './chromium';

const page = imagingPageForFile();
const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

it('decodes the images of files registered before the imaging set-up, and of files registered after it', async () => {
  const file = (value: number, uid: string) =>
    b64(syntheticDicom({ rows: 4, columns: 4, pixels: new Uint16Array(16).fill(value), modality: 'MR', sopUID: uid }));
  const shown = await page.run<Array<{ min: number; max: number } | string>>(
    `const early = await Promise.all(arg.early.map((data, i) => h.admitBase64('early' + i + '.dcm', data)));
     h.init();
     const late = await h.admitBase64('late.dcm', arg.late);
     const out = [];
     for (const r of [...early, late]) {
       const id = 'vp-' + Math.random();
       const error = await h.show(id, r.imageIds, 0, 32, 32);
       out.push(error ?? { min: h.decoded(id).min, max: h.decoded(id).max });
       h.disable(id);
     }
     return out;`,
    { early: [file(100, '2.25.71'), file(200, '2.25.72')], late: file(300, '2.25.73') },
  );
  expect(shown).toEqual([
    { min: 100, max: 100 },
    { min: 200, max: 200 },
    { min: 300, max: 300 },
  ]);
});
