// The built page in Chromium as the program's window would hold it: a
// stand-in for the native side answers the bridge's commands over HTTP on
// 127.0.0.1, so the page does the same work on a dropped folder (the scan,
// reading four files at a time, the ingest, placement, the first image)
// with Chromium's engine and transport instead of the web view's. Only the
// commands that opening a folder needs are answered; the rest answer null.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { distDir, openBrowser, serve } from '../browser/chromium';

const key = 'bench-key';

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? filesUnder(full) : [full];
  });
}

function answerCommand(command: string, args: Record<string, unknown>): { json?: unknown; bytes?: Buffer; error?: string } {
  switch (command) {
    case 'find_dicom_files': {
      const files = (args.paths as string[]).flatMap((p) => (statSync(p).isDirectory() ? filesUnder(p) : [p])).sort();
      return { json: { files, archives: [], truncated: false } };
    }
    case 'plugin:fs|read_file':
      if (typeof args.path !== 'string') return { error: 'read_file: one file at a time' };
      return { bytes: readFileSync(args.path) };
    case 'window_labels':
      return { json: ['main'] };
    case 'take_opened':
      return { json: [] };
    case 'plugin:window|scale_factor':
      return { json: 1 };
    case 'plugin:window|is_fullscreen':
      return { json: false };
    case 'plugin:window|inner_position':
      return { json: { x: 0, y: 0 } };
    default:
      return { json: null };
  }
}

export interface PageInChromium {
  page: Page;
  /** Commands the page called that the stand-in answered with null. */
  unanswered: Set<string>;
  close(): Promise<void>;
}

/** Opens the application page in Chromium behind the stand-in, terms already accepted. */
export async function openPageInChromium(): Promise<PageInChromium> {
  const unanswered = new Set<string>();
  const isolation = { 'cross-origin-opener-policy': 'same-origin', 'cross-origin-embedder-policy': 'require-corp' };
  const served = await serve(distDir, {}, (req, res) => {
    if (req.url !== '/ipc' || req.method !== 'POST') return false;
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const command = String(req.headers['x-qmx-cmd'] ?? '');
      if (req.headers['x-qmx-key'] !== key) {
        res.writeHead(403).end('wrong key');
        return;
      }
      let args: Record<string, unknown> = {};
      try {
        args = JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}');
      } catch {
        // raw bodies carry no arguments here
      }
      try {
        const answer = answerCommand(command, args);
        if (answer.error) {
          res.writeHead(500, isolation).end(answer.error);
        } else if (answer.bytes) {
          res.writeHead(200, { ...isolation, 'content-type': 'application/octet-stream' }).end(answer.bytes);
        } else {
          if (answer.json === null) unanswered.add(command);
          res.writeHead(200, { ...isolation, 'content-type': 'application/json' }).end(JSON.stringify(answer.json));
        }
      } catch (error) {
        res.writeHead(500, isolation).end(`${command}: ${String(error)}`);
      }
    });
    return true;
  });
  const browser: Browser = await openBrowser();
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.addInitScript(
    ([ipc, k]) => {
      (window as unknown as { __QMX__: unknown }).__QMX__ = { label: 'main', key: k, ipc };
      localStorage.setItem('qmx.eula', '1.2');
    },
    [`${served.url}ipc`, key] as const,
  );
  await page.goto(`${served.url}index.html`);
  await page.waitForFunction(() => '__qmxApp' in window);
  return {
    page,
    unanswered,
    close: async () => {
      await browser.close();
      await served.close();
    },
  };
}
