// Serves the built page on 127.0.0.1 and opens it in Debian's Chromium.
import { createReadStream, existsSync, statSync } from 'node:fs';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import makeFixtures from '../dicomFixtures.globalSetup';

export const distDir = process.env.VELUMIX_DIST ?? path.resolve(__dirname, '../../../build/test/dist');

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json',
};

export interface Served {
  url: string;
  close(): Promise<void>;
}

/** Answers a request itself and gives true, or gives false to leave it to the files. */
export type RequestHandler = (req: http.IncomingMessage, res: http.ServerResponse) => boolean;

/** Serves a folder (the built page, plus extra folders under /fixtures/ if given, after an optional handler). */
export async function serve(root = distDir, extra: Record<string, string> = {}, handle?: RequestHandler): Promise<Served> {
  if (!existsSync(path.join(root, 'index.html'))) throw new Error(`no built page in ${root}`);
  const server = http.createServer((req, res) => {
    if (handle?.(req, res)) return;
    const url = new URL(req.url ?? '/', 'http://x');
    let file = path.join(root, decodeURIComponent(url.pathname));
    for (const [prefix, dir] of Object.entries(extra)) {
      if (url.pathname.startsWith(prefix)) file = path.join(dir, decodeURIComponent(url.pathname.slice(prefix.length)));
    }
    if (!existsSync(file) || statSync(file).isDirectory()) file = path.join(root, 'index.html');
    res.writeHead(200, {
      'content-type': types[path.extname(file)] ?? 'application/octet-stream',
      'cross-origin-opener-policy': 'same-origin',
      'cross-origin-embedder-policy': 'require-corp',
    });
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export async function openBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-quic',
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
    ],
  });
}

/** Collects the page's uncaught errors so a test can assert there were none. */
export function watchErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

export interface ImagingPage {
  browser: Browser;
  served: Served;
  page: Page;
  errors: string[];
  close(): Promise<void>;
}

/** Opens the built imaging test page, after an optional script that runs before the page's own. */
export async function openImagingPage(beforePage?: () => void): Promise<ImagingPage> {
  const served = await serve();
  const browser = await openBrowser();
  const page = await browser.newPage();
  const errors = watchErrors(page);
  if (beforePage) await page.addInitScript(beforePage);
  await page.goto(`${served.url}imaging-test.html`);
  await page.waitForFunction(() => '__imaging' in window);
  return {
    browser,
    served,
    page,
    errors,
    close: async () => {
      await browser.close();
      await served.close();
    },
  };
}

/**
 * The imaging test page for the tests of one file: opened before them,
 * closed after them (failing on any page error). `run` runs an async
 * function body in the page with `h` = its harness and `arg` = the argument.
 */
export function imagingPageForFile(): { run<T>(body: string, arg?: unknown): Promise<T> } {
  let opened: ImagingPage;
  beforeAll(async () => {
    makeFixtures();
    opened = await openImagingPage();
  });
  afterAll(async () => {
    await opened?.close();
    if (opened?.errors.length) throw new Error(`page errors: ${opened.errors.join('\n')}`);
  });
  return {
    run: <T>(body: string, arg?: unknown) =>
      opened.page.evaluate(
        ([text, value]) => new Function('h', 'arg', `return (async () => { ${text} })();`)((window as unknown as { __imaging: unknown }).__imaging, value),
        [body, arg] as const,
      ) as Promise<T>,
  };
}

/**
 * The built page served and Chromium started for the tests of one file (with
 * the DICOM fixtures made); `openApp` opens the application past the terms.
 */
export function appInChromium() {
  let browser: Browser | undefined;
  let served: Served | undefined;
  beforeAll(async () => {
    makeFixtures();
    served = await serve();
    browser = await openBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await served?.close();
  });
  return {
    async openApp(width = 1280, height = 720): Promise<{ page: Page; errors: string[] }> {
      const page = await browser!.newPage({ viewport: { width, height } });
      const errors = watchErrors(page);
      await page.addInitScript(() => localStorage.setItem('qmx.eula', '1.2'));
      await page.goto(served!.url);
      await page.waitForSelector('.app');
      return { page, errors };
    },
  };
}
