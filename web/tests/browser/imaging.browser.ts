// The imaging engine in Chromium, on the built imaging test page.
import { afterAll, beforeAll } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { openBrowser, serve, watchErrors, type Served } from './chromium';
import { imagingSuite } from '../imaging/imagingSuite';

let browser: Browser;
let served: Served;
let page: Page;
let errors: string[];

beforeAll(async () => {
  served = await serve();
  browser = await openBrowser();
  page = await browser.newPage();
  errors = watchErrors(page);
  await page.goto(`${served.url}imaging-test.html`);
  await page.waitForFunction(() => 'imaging' in window || '__imaging' in window);
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
  if (errors?.length) throw new Error(`page errors: ${errors.join('\n')}`);
});

imagingSuite(() => ({
  run: <T>(body: string, arg?: unknown) =>
    page.evaluate(
      ([text, value]) => new Function('h', 'arg', `return (async () => { ${text} })();`)((window as unknown as { __imaging: unknown }).__imaging, value),
      [body, arg] as const,
    ) as Promise<T>,
}));
