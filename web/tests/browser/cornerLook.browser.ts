// The look of the corner text in Chromium, from the page's own style sheet:
// white letters keep a dark outline on a white image and their fill on top
// of it; the prior and other-patient tags, coloured labels, take no outline.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { appInChromium } from './chromium';

const { openApp } = appInChromium();

const plain = '-webkit-text-stroke: 0; text-shadow: none;';
const line = 'Im 123/500 · สมชาย ใจดี';

interface Panel {
  background: string;
  /** Markup inside the cell; styled by the page's own rules. */
  html: string;
}

/** Lays the panels out side by side over the page and gives each one's grey levels, rows of `width` bytes. */
async function rendered(page: Page, panels: Panel[], width = 220, height = 48): Promise<{ width: number; levels: Uint8Array[] }> {
  await page.evaluate(
    ({ panels, width, height }) => {
      const host = document.createElement('div');
      host.style.cssText = `position:fixed;left:0;top:0;z-index:99999;display:flex`;
      for (const p of panels) {
        const cell = document.createElement('div');
        cell.style.cssText = `position:relative;width:${width}px;height:${height}px;background:${p.background}`;
        cell.innerHTML = p.html;
        host.appendChild(cell);
      }
      document.body.appendChild(host);
    },
    { panels, width, height },
  );
  const png = await page.screenshot({ clip: { x: 0, y: 0, width: width * panels.length, height }, type: 'png' });
  const grey = await page.evaluate(
    async ({ b64, width, height, count }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${b64}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d')!;
      context.drawImage(image, 0, 0);
      const scale = image.width / (width * count);
      const out: number[][] = [];
      for (let k = 0; k < count; k++) {
        const data = context.getImageData(Math.round(k * width * scale), 0, Math.round(width * scale), Math.round(height * scale)).data;
        const levels: number[] = [];
        for (let i = 0; i < data.length; i += 4) levels.push(Math.round((data[i] + data[i + 1] + data[i + 2]) / 3));
        out.push(levels);
      }
      return { out, w: Math.round(width * scale) };
    },
    { b64: png.toString('base64'), width, height, count: panels.length },
  );
  return { width: grey.w, levels: grey.out.map((levels) => Uint8Array.from(levels)) };
}

const cornerLine = (style = '') => `<div class="overlay" style="${style}"><div class="corner tl"><div>${line}</div></div></div>`;

async function pageWithCornerRules(): Promise<Page> {
  const { page } = await openApp();
  // the cell's rules arrive with the first cell: a study opened
  await page.setInputFiles('input[type=file]', [path.join(fixtureDir, 'studies/ct-2022', '1-001.dcm')]);
  await page.waitForSelector('.cell .overlay', { timeout: 30_000 });
  return page;
}

describe('the corner text', () => {
  it('keeps a dark outline round its white letters on a white image, with their fill on top', async () => {
    const page = await pageWithCornerRules();
    const {
      width: w,
      levels: [onWhite, letters],
    } = await rendered(page, [
      { background: '#fff', html: cornerLine() },
      // where the letters are: the same line, plain, on black
      { background: '#000', html: cornerLine(plain) },
    ]);
    const inLetter = (i: number) => letters[i] > 128;
    let core = 0;
    let coreKept = 0;
    let ring = 0;
    let ringDark = 0;
    for (let i = 0; i < letters.length; i++) {
      const x = i % w;
      if (x === 0 || x === w - 1 || i < w || i >= letters.length - w) continue;
      if (letters[i] > 200) {
        core += 1;
        if (onWhite[i] > 200) coreKept += 1;
      } else if (letters[i] < 40 && [i - 1, i + 1, i - w, i + w].some(inLetter)) {
        ring += 1;
        if (onWhite[i] < 100) ringDark += 1;
      }
    }
    expect(core).toBeGreaterThan(50);
    expect(ring).toBeGreaterThan(100);
    // every letter reads: its edge is dark all round, its body stays white
    expect(ringDark / ring).toBeGreaterThan(0.95);
    expect(coreKept / core).toBeGreaterThan(0.95);
    await page.close();
  });

  it.each([
    ['prior', '<div class="prior-tag">ก่อนหน้า 12/01/2565</div>'],
    ['other patient', '<div class="prior-tag other-patient-tag">⚠ คนละคนไข้กับช่องที่เลือก</div>'],
  ])('draws the %s tag without an outline', async (_name, tag) => {
    const page = await pageWithCornerRules();
    const corner = (style: string) => `<div class="overlay"><div class="corner tr" style="top:6px;right:8px">${tag.replace('">', `" style="${style}">`)}</div></div>`;
    const {
      levels: [shown, bare],
    } = await rendered(page, [
      { background: '#777', html: corner('') },
      { background: '#777', html: corner(plain) },
    ]);
    expect(Buffer.from(shown).equals(Buffer.from(bare))).toBe(true);
    await page.close();
  });
});
