// A folder that is still being read, in the page in Chromium: the first
// images show early, and what the physician does to them meanwhile stays
// when the rest of the series arrives and the batch is placed.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, expect, it } from 'vitest';
import { syntheticDicom } from '../../src/testing/syntheticDicom';
import { appInChromium } from './chromium';

const { openApp } = appInChromium();
const dir = mkdtempSync(path.join(tmpdir(), 'vx-streaming-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

type View = { index: number; window: { ww: number; wl: number } };
const app = <T>(page: Page, name: string, arg?: number) =>
  page.evaluate(([name, arg]) => (window as unknown as { __qmxApp: Record<string, (a?: number) => unknown> }).__qmxApp[name](arg), [name, arg] as const) as Promise<T>;

/** One CT series of `count` slices in files handed over last slice first. */
function streamedSeries(uid: string, count: number): string[] {
  return Array.from({ length: count }, (_, k) => {
    const pixels = new Int16Array(256 * 256).fill(k);
    const file = path.join(dir, `${uid}-${k}.dcm`);
    writeFileSync(file, syntheticDicom({ rows: 256, columns: 256, pixels, seriesUID: uid, sopUID: `${uid}.${k + 1}`, instanceNumber: k + 1, position: [0, 0, k] }));
    return file;
  }).reverse();
}

it('opens on the first slice of the series whatever order its files were read in, when nobody touched the view', async () => {
  const count = 120;
  const files = streamedSeries('2.25.9292', count);
  const { page, errors } = await openApp();
  await page.setInputFiles('input[type=file]', files);
  await expect.poll(() => app<View | null>(page, 'view', 0), { timeout: 30_000, interval: 5 }).not.toBeNull();
  await expect.poll(() => app(page, 'reading'), { timeout: 60_000 }).toBeNull();
  await expect.poll(() => app(page, 'settled'), { timeout: 30_000 }).toBe(true);
  await expect.poll(() => app<View>(page, 'view', 0).then((v) => v.index)).toBe(0);
  expect(errors).toEqual([]);
  await page.close();
});

it('keeps a W/L preset set while the series streams in, on the image it was set on', async () => {
  // The slice shown early ends up last in the sorted series.
  const count = 240;
  const files = streamedSeries('2.25.9090', count);
  const { page, errors } = await openApp();
  await page.setInputFiles('input[type=file]', files);
  await expect.poll(() => app<View | null>(page, 'view', 0), { timeout: 30_000, interval: 5 }).not.toBeNull();
  const shown = (await app<string[]>(page, 'images'))[0];
  await page.keyboard.press('Digit4');
  expect(await app(page, 'reading')).not.toBeNull();
  expect((await app<View>(page, 'view', 0)).window).toEqual({ ww: 1500, wl: -600 });

  await expect.poll(() => app(page, 'reading'), { timeout: 60_000 }).toBeNull();
  expect((await app<string[]>(page, 'images'))[0]).toBe(shown);
  expect(await app<View>(page, 'view', 0)).toMatchObject({ index: count - 1, window: { ww: 1500, wl: -600 } });
  expect(errors).toEqual([]);
  await page.close();
});

it('lets a length drawn across the end of the batch be finished on the image it was begun on', async () => {
  const files = streamedSeries('2.25.9191', 240);
  const { page, errors } = await openApp();
  await page.setInputFiles('input[type=file]', files);
  await expect.poll(() => app<View | null>(page, 'view', 0), { timeout: 30_000, interval: 5 }).not.toBeNull();
  const box = (await page.locator('.cell[data-cell="0"] .viewport canvas').boundingBox())!;
  const at = (fx: number, fy: number) => [box.x + fx * box.width, box.y + fy * box.height] as const;
  // The forward side button draws a length.
  const mouse = (type: string, [x, y]: readonly [number, number], buttons: number) =>
    page.evaluate(
      ({ type, x, y, buttons }) => {
        const init = { clientX: x, clientY: y, screenX: x, screenY: y, bubbles: true, cancelable: true, composed: true, button: 4, buttons, view: window };
        const target = type === 'mousedown' ? document.querySelector('.cell[data-cell="0"] .viewport canvas')! : document;
        target.dispatchEvent(new MouseEvent(type, init));
      },
      { type, x, y, buttons },
    );
  await mouse('mousedown', at(0.3, 0.5), 16);
  await mouse('mousemove', at(0.4, 0.5), 16);
  // until the press the untouched view follows the series' first slice; from it on the image stays
  const shown = (await app<string[]>(page, 'images'))[0];
  expect(await app(page, 'reading')).not.toBeNull();

  await expect.poll(() => app(page, 'reading'), { timeout: 60_000 }).toBeNull();
  await expect.poll(() => app(page, 'settled'), { timeout: 30_000 }).toBe(true);
  await mouse('mousemove', at(0.6, 0.55), 16);
  await mouse('mousemove', at(0.7, 0.55), 16);
  await mouse('mouseup', at(0.7, 0.55), 0);
  expect((await app<string[]>(page, 'images'))[0]).toBe(shown);
  // The one length stored runs from the press to the release (the 256-pixel image fitted to the cell).
  const stored = () =>
    page.evaluate(() => Object.entries(localStorage).flatMap(([k, v]) => (k.startsWith('qmx.measure:') ? Object.values(JSON.parse(v).frames).flatMap((f) => (f as { annotations: unknown[] }).annotations) : [])));
  await expect.poll(stored, { timeout: 5_000 }).toHaveLength(1);
  const [{ points }] = (await stored()) as Array<{ points: number[][] }>;
  const imagePixels = 256 / Math.min(box.width, box.height);
  expect(points[1][0] - points[0][0]).toBeCloseTo(0.4 * box.width * imagePixels, -1);
  expect(errors).toEqual([]);
  await page.close();
});
