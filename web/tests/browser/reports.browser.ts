// The report panel in Chromium: a PDF at the three zoom steps (its worker,
// WebAssembly decoder and standard font fetched from the page's origin), an
// indented structured report and an H.264 clip, all opened from the study bar.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { appInChromium } from './chromium';

const { openApp } = appInChromium();

const reports = ['pdf-pages.dcm', 'sr.dcm', 'video-mp4.dcm'].map((f) => path.join(fixtureDir, 'reports', f));

/** What the first page's canvas shows at the JPEG 2000 image and at the dingbat (PDF points from the top left). */
async function pageOnePixels(page: Page) {
  return page.evaluate(() => {
    const canvas = document.querySelector<HTMLCanvasElement>('.report-page canvas')!;
    const perPoint = canvas.width / 300;
    const g = canvas.getContext('2d')!;
    const at = (x: number, y: number) => [...g.getImageData(Math.round(x * perPoint), Math.round(y * perPoint), 1, 1).data];
    const box = g.getImageData(Math.round(195 * perPoint), Math.round(50 * perPoint), Math.round(55 * perPoint), Math.round(55 * perPoint)).data;
    let dark = 0;
    for (let i = 0; i < box.length; i += 4) if (box[i] < 100 && box[i + 3] > 200) dark++;
    return { image: at(68, 72), dark };
  });
}

describe('report panel', () => {
  it('renders a PDF at the three zoom steps, an SR indented and plays an MP4', async () => {
    const { page, errors } = await openApp(1400, 900);
    const fetched: string[] = [];
    page.on('requestfinished', (r) => fetched.push(new URL(r.url()).pathname));
    await page.setInputFiles('input[type=file]', reports);
    // Two patients whose studies hold only reports: the clip's patient is shown and its clip opens.
    await page.waitForSelector('video.report-video');
    expect(await page.getAttribute('video.report-video', 'src')).toMatch(/^blob:/);
    const played = await page.evaluate(async () => {
      const video = document.querySelector<HTMLVideoElement>('video.report-video')!;
      video.muted = true;
      await video.play();
      await new Promise((r) => setTimeout(r, 600));
      return { time: video.currentTime, width: video.videoWidth, error: video.error?.code ?? null };
    });
    expect(played).toMatchObject({ width: 64, error: null });
    expect(played.time).toBeGreaterThan(0.1);

    // The other patient from the bar's patient switch: a PDF and an SR.
    await page.selectOption('.patient-switch select', { index: 1 });
    await expect.poll(() => page.locator('.report-item').count()).toBe(2);
    await page.locator('.report-item', { hasText: 'Three pages' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.report-page canvas').length === 3);
    expect(await page.textContent('.report-title')).toContain('Three pages');
    await expect.poll(() => page.textContent('.report-when')).toBe('11/01/2024 09:30 · 3 หน้า');

    const widths: number[] = [];
    for (const [label, zoom] of [['พอดี', 1], ['×1.5', 1.5], ['×2', 2]] as const) {
      const zoomButton = page.locator('.report-head button[title="ขยาย / ย่อ"]');
      expect(await zoomButton.textContent()).toBe(label);
      const expected = await page.evaluate((z) => Math.floor((document.querySelector('.report-pages')!.clientWidth - 24) * z), zoom);
      await page.waitForFunction(
        (w) => [...document.querySelectorAll<HTMLElement>('.report-page')].filter((p) => p.style.width === `${w}px`).length === 3,
        expected,
      );
      await page.waitForFunction(() => document.querySelectorAll('.report-page .textLayer span').length >= 3);
      expect(await page.textContent('.report-page .textLayer')).toContain('Velumix report page 1');
      const pixels = await pageOnePixels(page);
      expect(pixels.image[0]).toBeGreaterThan(150);
      expect(pixels.image[1]).toBeLessThan(90);
      expect(pixels.dark).toBeGreaterThan(50);
      expect(await page.locator('.report-page canvas').first().getAttribute('aria-label')).toBe('หน้า 1');
      widths.push(expected);
      await zoomButton.click();
    }
    expect(widths[1]).toBeGreaterThan(widths[0]);
    expect(await page.locator('.report-head button[title="ขยาย / ย่อ"]').textContent()).toBe('พอดี');
    expect(fetched).toEqual(expect.arrayContaining(['/pdfjs-wasm/openjpeg.wasm', '/pdfjs-fonts/FoxitDingbats.pfb']));
    expect(fetched.some((f) => /\/assets\/reportWorker.*\.js$/.test(f))).toBe(true);

    // The structured report: headings and values indented by depth.
    await page.locator('.report-item').filter({ hasNotText: 'Three pages' }).click();
    await page.waitForSelector('.sr-line');
    const lines = await page.$$eval('.sr-line', (rows) => rows.map((r) => [r.className, (r as HTMLElement).style.paddingLeft, r.textContent]));
    expect(lines[0]).toEqual(['sr-line sr-heading', '12px', 'Report']);
    expect(lines[1]).toEqual(['sr-line', '26px', 'FindingsNormal liver']);
    expect(lines.at(-1)).toEqual(['sr-line', '40px', 'Deeper']);

    await page.keyboard.press('Escape');
    await page.waitForSelector('.report-panel', { state: 'detached' });
    expect(errors).toEqual([]);
    await page.close();
  });
});

/** Hostile inputs made for this test (scripts/fixtures/hostile_inputs.py), in a folder of their own. */
function hostileInputs(...names: string[]): { files: string[]; remove(): void } {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'vx-hostile-'));
  const maker = path.resolve(__dirname, '../../../scripts/fixtures/hostile_inputs.py');
  const files = execFileSync('python3', [maker, dir, ...names], { encoding: 'utf8' }).trim().split('\n');
  return { files, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** The pages that have a canvas, by number. */
const drawnPages = (page: Page) =>
  page.$$eval('.report-page canvas', (canvases) => canvases.map((c) => Number(c.getAttribute('aria-label')!.replace('หน้า ', ''))));

describe('report budget', () => {
  it('keeps canvases only for the pages near the view of a 3,000-page report, refuses reports past their limits and draws a heavy one within them', async () => {
    const inputs = hostileInputs(
      'pdf-3000-pages.dcm',
      'pdf-bomb.dcm',
      'pdf-space-bomb.dcm',
      'pdf-operator-flood.dcm',
      'pdf-stroke-flood.dcm',
      'pdf-heavy-report.dcm',
    );
    try {
      const { page, errors } = await openApp(1400, 900);
      await page.setInputFiles('input[type=file]', inputs.files);
      await page.locator('.report-item', { hasText: 'Three thousand pages' }).click();
      await expect.poll(() => page.locator('.report-page').count(), { timeout: 30_000 }).toBe(3000);
      await expect.poll(() => drawnPages(page)).toEqual([1, 2, 3]);

      // Scrolled to the middle and to the end: what is drawn follows the view, the rest is given back.
      for (const [where, around] of [
        [0.5, 1500],
        [1, 3000],
      ] as const) {
        await page.$eval('.report-body', (body, at) => (body.scrollTop = (body.scrollHeight - body.clientHeight) * at), where);
        await expect.poll(() => drawnPages(page).then((pages) => pages.some((n) => Math.abs(n - around) <= 2))).toBe(true);
        const drawn = await drawnPages(page);
        expect(drawn.length).toBeLessThanOrEqual(7);
        expect(drawn.every((n) => Math.abs(n - around) <= 4)).toBe(true);
      }
      expect(await page.$$eval('.report-page canvas', (c) => c.every((canvas) => (canvas as HTMLCanvasElement).width > 0))).toBe(true);

      // Each bomb is refused by what it is, not by the page clock: contents inflating to 300 MB (of spaces,
      // nothing to draw; of strokes, evaluated only as fast as they are drawn), a page of 10 million
      // operations, and one of 5.5 million strokes within the size limit (counted ahead of the drawing).
      const inflated = 'เปิดไม่ได้: ผลอ่านนี้ใหญ่เกินไป: ข้อมูลข้างในเกิน 256 MB';
      const operations = 'เปิดไม่ได้: ผลอ่านนี้ใหญ่เกินไป: หน้าหนึ่งมีคำสั่งวาดเกิน 2,000,000 คำสั่ง';
      for (const [title, message] of [
        ['Inflating spaces', inflated],
        ['Inflating report', inflated],
        ['Ten million operations', operations],
        ['Strokes within the size', operations],
      ] as const) {
        await page.locator('.report-item', { hasText: title }).click();
        await expect.poll(() => page.textContent('.report-panel .error').catch(() => null), { timeout: 30_000 }).toBe(message);
        expect(await page.locator('.report-page').count()).toBe(0);
      }

      // A heavy report within every limit is drawn whole: six 300 dpi scans and a page of 100,000 strokes.
      await page.locator('.report-item', { hasText: 'Heavy scanned report' }).click();
      await expect.poll(() => page.locator('.report-page').count(), { timeout: 30_000 }).toBe(7);
      await page.$eval('.report-body', (body) => (body.scrollTop = body.scrollHeight));
      await expect.poll(() => drawnPages(page), { timeout: 30_000 }).toContain(7);
      const lastDrawn = () =>
        page.$eval('.report-page:last-child canvas', (canvas) => {
          const c = canvas as HTMLCanvasElement;
          const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
          let dark = 0;
          for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 200 && data[i] < 128) dark++;
          return dark;
        });
      await expect.poll(lastDrawn, { timeout: 30_000 }).toBeGreaterThan(1000);
      expect(await page.locator('.report-panel .error').count()).toBe(0);
      expect(errors).toEqual([]);
      await page.close();
    } finally {
      inputs.remove();
    }
  });
});
