// A folder that is still being read, in the page in Chromium: the first
// images show early, and what the physician does to them meanwhile stays
// when the rest of the series arrives.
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

it('keeps a W/L preset set while the series streams in, on the image it was set on', async () => {
  // One CT series handed over last slice first: the slice shown early ends up last in the sorted series.
  const count = 240;
  const files = Array.from({ length: count }, (_, k) => {
    const pixels = new Int16Array(256 * 256).fill(k);
    const file = path.join(dir, `${k}.dcm`);
    writeFileSync(file, syntheticDicom({ rows: 256, columns: 256, pixels, seriesUID: '2.25.9090', sopUID: `2.25.9090.${k + 1}`, instanceNumber: k + 1, position: [0, 0, k] }));
    return file;
  }).reverse();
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
