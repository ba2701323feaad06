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

it('shows the end-user terms first on a new computer', async () => {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(served.url);
  await expect.poll(() => page.textContent('body')).toContain('ข้อตกลงการใช้งาน (EULA)');
  expect(await page.isDisabled('text=ยอมรับ >> nth=-1')).toBe(true);
  await page.check('.eula-tick input');
  await page.click('button.on');
  await expect.poll(() => page.textContent('body')).toContain('สำหรับดูประกอบเท่านั้น');
  expect(await page.evaluate(() => localStorage.getItem('qmx.eula'))).toBe('1.2');
  expect(errors).toEqual([]);
  await page.close();
});

it('renders the application frame with the standing notice', async () => {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.addInitScript(() => localStorage.setItem('qmx.eula', '1.2'));
  await page.goto(served.url);
  await expect.poll(() => page.textContent('body')).toContain('สำหรับดูประกอบเท่านั้น ไม่ใช้เป็น primary diagnosis');
  expect(await page.evaluate(() => window.__QMX__ === undefined)).toBe(true);
  expect(errors).toEqual([]);
  await page.close();
});
