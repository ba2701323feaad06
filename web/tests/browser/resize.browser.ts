// A resize of the window in the middle of a zoom drag, in Chromium with the
// whole application: the image keeps its zoom through the resize, and the
// next step of the drag zooms by what the pointer moved, not by how far the
// layout moved the cell.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { appInChromium } from './chromium';

const { openApp } = appInChromium();

const ctDir = () => path.join(fixtureDir, 'studies/ct-2022');

describe('a resize during a drag', () => {
  it('keeps the zoom of a zoomed image and steps by the pointer only', async () => {
    const { page, errors } = await openApp(1280, 720);
    const files = readdirSync(ctDir()).map((f) => path.join(ctDir(), f));
    await page.setInputFiles('input[type=file]', files);
    await page.waitForFunction(() => !!(window as unknown as { __qmxApp: { images(): string[] } }).__qmxApp?.images()[0]);
    /** Millimetres per screen pixel in cell 0: the camera's height over the element's. */
    const zoom = () =>
      page.evaluate(() => (window as unknown as { __qmxApp: { view(cell: number): { zoom: number } | null } }).__qmxApp.view(0)?.zoom ?? 0);
    const mmPerPixel = () =>
      page.evaluate(() => {
        const app = (window as unknown as { __qmxApp: { view(cell: number): { scale: number } | null } }).__qmxApp;
        const element = document.querySelector('.cell[data-cell="0"] .viewport') as HTMLElement;
        return (2 * (app.view(0)?.scale ?? 0)) / element.clientHeight;
      });
    const box = (await page.locator('.cell[data-cell="0"] .viewport').boundingBox())!;
    const x = box.x + box.width / 2;
    let y = box.y + 20;
    const fitted = await mmPerPixel();
    await page.mouse.move(x, y);
    await page.mouse.down({ button: 'right' });
    for (let i = 0; i < 6; i++) {
      y += 10;
      await page.mouse.move(x, y);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(null))));
    }
    const zoomed = await mmPerPixel();
    expect(zoomed).toBeLessThan(fitted * 0.9);
    const zoomBefore = await zoom();
    await page.setViewportSize({ width: 900, height: 560 });
    await page.waitForFunction(() => {
      const element = document.querySelector('.cell[data-cell="0"] .viewport canvas') as HTMLCanvasElement;
      return element.width === Math.round(element.clientWidth * devicePixelRatio);
    });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(null)))));
    expect(await zoom()).toBeCloseTo(zoomBefore, 2);
    const resized = await mmPerPixel();
    y += 10;
    await page.mouse.move(x, y);
    await page.mouse.up({ button: 'right' });
    // One step of 10 pixels on a cell about 280 pixels high: about 0.8 times.
    const stepped = (await mmPerPixel()) / resized;
    expect(stepped).toBeGreaterThan(0.6);
    expect(stepped).toBeLessThan(0.95);
    expect(errors).toEqual([]);
  });
});
