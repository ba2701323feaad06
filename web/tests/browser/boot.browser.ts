// The built page boots in Chromium outside the program's shell.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { openBrowser, serve, watchErrors, type Served } from './chromium';

let browser: Browser;
let served: Served;

beforeAll(async () => {
  served = await serve();
  browser = await openBrowser();
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

it('renders the application frame with the standing notice', async () => {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(served.url);
  await expect.poll(() => page.textContent('body')).toContain('สำหรับดูประกอบเท่านั้น ไม่ใช้เป็น primary diagnosis');
  expect(await page.evaluate(() => window.__QMX__ === undefined)).toBe(true);
  expect(errors).toEqual([]);
  await page.close();
});
