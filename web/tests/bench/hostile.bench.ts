// Hostile inputs opened in the real program, one fresh program each: the
// program's memory (PSS of every process: the program, its web and network
// processes) while it is idle, at its peak and at the end; how long until
// the page shows it is at work on the input ("busy in": searching, unpacking,
// reading), until it first told the user something: a message (also one
// said while the rest is still read), a report or an image ("told in"), and
// until the batch ended ("done in"). A report is then scrolled from top to bottom.
// Figures only; nothing is asserted. Run through scripts/bench/hostile-bench.sh,
// which makes the inputs (scripts/fixtures/hostile_inputs.py).
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { it } from 'vitest';
import { launch, removeDir, type Program } from '../e2e/harness';
import { treePss } from '../e2e/processMemory';

const folder = process.env.VELUMIX_HOSTILE_INPUTS ?? '';
const names = (process.env.VELUMIX_HOSTILE_NAMES ?? '').split(',').filter(Boolean);
const MiB = 1024 * 1024;
/** A run is stopped past this, to spare a shared machine; its peak then reads "over". */
const ceilingBytes = Number(process.env.VELUMIX_HOSTILE_CEILING_MIB ?? 6144) * MiB;
/** How long the program is watched after its message (a report is scrolled meanwhile). */
const watchAfterMs = 8000;
const sleep = (t: number) => new Promise((r) => setTimeout(r, t));

/**
 * What the user has been told so far: the status line (while the batch
 * still reads, too), a report's error line or first page, or the image
 * shown once the batch ended ('' before).
 */
const toldScript = `const app = window.__qmxApp;
  const error = document.querySelector('.report-panel .error');
  if (error) return error.textContent;
  if (document.querySelector('.report-page canvas')) return 'report shown';
  if (!app) return '';
  if (app.status()) return app.status();
  if (app.reading() !== null) return '';
  return app.images().some((id) => typeof id === 'string') ? 'image shown' : '';`;

/** Whether the page shows that it is at work on the input (searching, unpacking or reading). */
const busyScript = `const app = window.__qmxApp; return !!app && app.reading() !== null;`;

/** What the batch ended with: the status line, or the image shown ('' while it reads). */
const doneScript = `const app = window.__qmxApp;
  if (!app || app.reading() !== null) return '';
  if (app.status()) return app.status();
  return app.images().some((id) => typeof id === 'string') ? 'image shown' : 'done';`;

/** Scrolls the report's pages a screen further; true once at the bottom. */
const scrollScript = `const body = document.querySelector('.report-body');
  if (!body) return true;
  body.scrollTop += body.clientHeight;
  return body.scrollTop + body.clientHeight >= body.scrollHeight - 2;`;

interface Figures {
  idle: number;
  peak: number;
  end: number;
  busyMs: number;
  toldMs: number;
  doneMs: number;
  told: string;
  canvases: number;
  stopped: boolean;
}

async function measure(file: string): Promise<Figures> {
  const p: Program = await launch();
  const pid = p.process.pid!;
  try {
    await sleep(2000);
    const idle = treePss(pid);
    let peak = idle;
    let stopped = false;
    const sampler = setInterval(() => {
      const now = treePss(pid);
      peak = Math.max(peak, now);
      if (now > ceilingBytes && !stopped) {
        stopped = true;
        void p.kill();
      }
    }, 100);
    const start = Date.now();
    let told = '';
    let toldMs = NaN;
    let busyMs = NaN;
    let doneMs = NaN;
    let canvases = 0;
    try {
      await p.drop('main', [file]);
      while (!stopped && Date.now() - start < 120_000) {
        if (Number.isNaN(busyMs) && (await p.eval<boolean>(busyScript).catch(() => false))) busyMs = Date.now() - start;
        told = await p.eval<string>(toldScript).catch(() => '');
        if (told) break;
        await sleep(50);
      }
      toldMs = told ? Date.now() - start : NaN;
      // A message said while the rest is read: the batch goes on to its end.
      while (!stopped && Date.now() - start < 120_000) {
        const done = await p.eval<string>(doneScript).catch(() => '');
        if (done) {
          doneMs = Date.now() - start;
          if (done !== 'done') told = done;
          break;
        }
        await sleep(50);
      }
      const watchEnd = Date.now() + watchAfterMs;
      while (!stopped && Date.now() < watchEnd) {
        // a report refused while it is drawn
        const error = await p.eval<string>(`return document.querySelector('.report-panel .error')?.textContent ?? '';`).catch(() => '');
        if (error && error !== told) {
          told = error;
          toldMs = Date.now() - start;
        }
        await p.eval<boolean>(scrollScript).catch(() => true);
        canvases = Math.max(canvases, await p.eval<number>(`return document.querySelectorAll('.report-page canvas').length;`).catch(() => 0));
        await sleep(100);
      }
    } finally {
      clearInterval(sampler);
    }
    return { idle, peak, end: stopped ? NaN : treePss(pid), busyMs, toldMs, doneMs, told, canvases, stopped };
  } finally {
    await p.kill();
    removeDir(p.dataHome);
  }
}

const mib = (bytes: number) => (Number.isFinite(bytes) ? `${(bytes / MiB).toFixed(0)} MiB` : '-');

it('hostile inputs in the program', async () => {
  const files = (names.length > 0 ? names : readdirSync(folder).filter((f) => !f.startsWith('.'))).map((f) => path.join(folder, f));
  const lines = [
    `${'input'.padEnd(28)}${'idle'.padStart(10)}${'peak'.padStart(12)}${'end'.padStart(10)}${'busy in'.padStart(10)}${'told in'.padStart(10)}${'done in'.padStart(10)}  canvases  message at the end`,
  ];
  for (const file of files) {
    const f = await measure(file);
    const peak = f.stopped ? `>${mib(ceilingBytes)}` : mib(f.peak);
    const seconds = (ms: number) => (Number.isFinite(ms) ? `${(ms / 1000).toFixed(1)} s` : '-');
    lines.push(
      `${path.basename(file).padEnd(28)}${mib(f.idle).padStart(10)}${peak.padStart(12)}${mib(f.end).padStart(10)}${seconds(f.busyMs).padStart(10)}${seconds(f.toldMs).padStart(10)}${seconds(f.doneMs).padStart(10)}  ${String(f.canvases).padStart(8)}  ${f.told.slice(0, 120)}`,
    );
    console.log(lines.at(-1));
  }
  console.log(['program memory (PSS, all processes) per hostile input:', ...lines].join('\n'));
});
