// MPR and 3D opened with real clicks in the program, as a user gets them: a
// generated CT opened and held in the image cache, then the tool bar's MPR
// button and the MPR header's 3D button clicked with xdotool. For each: the
// first plane image on the screen (the axial plane's middle turning to the
// CT's soft-tissue grey, read from the X display), the moment the view is
// drawn and still (its viewports' last render of the opening, the whole
// volume in place), and how long the page's main thread was unable to answer
// meanwhile. Each run is a fresh start of the program; with
// VELUMIX_BENCH_BEFORE naming another build of the program, the two run side
// by side, alternating. Then the series' exports (PNG, JPEG, the DICOM files
// of the series, its MP4 video), each timed from its menu entry to its note,
// with the main thread's longest gap. Figures only; nothing is asserted.
//   VELUMIX_BENCH_SLICES (500), VELUMIX_BENCH_RUNS (3), VELUMIX_BENCH_EXPORTS (0: none)
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { it } from 'vitest';
import { benchCtSlice } from '../../src/testing/syntheticDicom';
import { launch, programPath, removeDir, tempDir } from '../e2e/harness';
import type { Program } from '../e2e/harness';
import { openedAndStill } from '../e2e/programSession';
import { startPrivateDisplay } from '../e2e/privateDisplay';
import { waitUntil } from '../e2e/waitUntil';
import { readGaps, startGapProbe, stopGapProbe } from './mainThreadGaps';
import type { Gaps } from './mainThreadGaps';
import type { Region } from './screenWatch';

const slices = Number(process.env.VELUMIX_BENCH_SLICES ?? 500);
const runs = Number(process.env.VELUMIX_BENCH_RUNS ?? 3);
const before = process.env.VELUMIX_BENCH_BEFORE ?? '';
const screenProbe = process.env.VELUMIX_SCREEN_PROBE ?? '';
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface Opening {
  /** Click to the first plane image on the screen (NaN when the screen was not watched). */
  firstImageMs: number;
  /** Click to the last render of the opening. */
  drawnMs: number;
  gaps: Gaps;
}

interface Run {
  mpr: Opening;
  threeD: Opening;
  /** Each export of the series' menu: click to its note, and the main thread's gaps meanwhile. */
  exports: { name: string; ms: number; gaps: Gaps }[];
}

/** The export menu's entries measured, with what answers their dialog and the note that ends them. */
const exportEntries = [
  { name: 'PNG', item: 'PNG: ภาพที่เห็น', answer: 'picture.png', done: /^บันทึกภาพแล้ว$/ },
  // (between the two pictures, whose notes are the same)
  { name: 'DICOM series', item: 'DICOM: ทั้ง series ลงโฟลเดอร์', answer: 'dicom', done: /^บันทึก \d+ ไฟล์ DICOM แล้ว/ },
  { name: 'JPEG', item: 'JPEG: พร้อมเส้นที่วัด', answer: 'picture.jpg', done: /^บันทึกภาพแล้ว$/ },
  { name: 'MP4 series', item: 'MP4: ทั้ง series (วิดีโอ)', answer: 'series.mp4', done: /^บันทึกวิดีโอแล้ว/ },
];
const withExports = process.env.VELUMIX_BENCH_EXPORTS !== '0';

/** Each export of the menu in turn (chosen through the page: the menu is the page's own), timed to its note. */
async function measureExports(program: Program, dir: string): Promise<Run['exports']> {
  const out: Run['exports'] = [];
  for (const entry of exportEntries) {
    const answer = path.join(dir, `${entry.answer}-${Date.now()}`);
    if (entry.name.startsWith('DICOM')) mkdirSync(answer, { recursive: true });
    await program.control.request({ op: 'dialog', answer });
    await startGapProbe(program, '.grid');
    const t0 = Date.now();
    await program.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
      await new Promise((r) => setTimeout(r, 50));
      [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent.startsWith(${JSON.stringify(entry.item)})).click();
      return true;`);
    await waitUntil(async () => entry.done.test(await program.eval<string>('return window.__qmxApp.status();')), 600_000, `the ${entry.name} export`);
    const ms = Date.now() - t0;
    out.push({ name: entry.name, ms, gaps: await readGaps(program) });
    await stopGapProbe(program);
    await sleep(500);
  }
  return out;
}

function writeCt(dir: string): void {
  mkdirSync(dir, { recursive: true });
  for (let i = 0; i < slices; i++) writeFileSync(path.join(dir, `${String(i + 1).padStart(4, '0')}.dcm`), benchCtSlice(i, 512, '2.25.4712.1'));
}

/** xdotool and xwininfo on the program's display. */
function screen(display: string) {
  const run = (command: string, ...args: string[]) => execFileSync(command, args, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } }).trim();
  const origin = () => {
    const info = run('xwininfo', '-id', run('xdotool', 'getactivewindow'));
    return { x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)?.[1]), y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)?.[1]) };
  };
  return {
    /** A real left click at a page point; gives the wall-clock time just before it. */
    click(x: number, y: number): number {
      const o = origin();
      run('xdotool', 'mousemove', '--sync', String(Math.round(o.x + x)), String(Math.round(o.y + y)));
      const at = Date.now();
      run('xdotool', 'click', '1');
      return at;
    },
    /** A page rectangle in screen coordinates. */
    onScreen(r: Region): Region {
      const o = origin();
      return { ...r, x: Math.round(o.x + r.x), y: Math.round(o.y + r.y) };
    },
  };
}

/**
 * Watches a screen region until `stop()`; gives the wall-clock time it first
 * showed a picture other than the one it started with that is the CT's grey.
 */
function watchGreyAfterChange(display: string, r: Region): { stop(): Promise<number> } {
  if (!screenProbe) return { stop: async () => NaN };
  const child = spawn(screenProbe, [r.x, r.y, r.width, r.height, 5, 180_000].map(String), { env: { ...process.env, DISPLAY: display } });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const exited = new Promise<void>((resolve) => child.on('exit', () => resolve()));
  return {
    async stop() {
      child.kill();
      await exited;
      // the first picture of the region that differs from the view before and shows the CT
      const [first, ...later] = out.trim().split('\n').map((line) => line.split(' '));
      const seen = later.find(([, hash, share]) => hash !== first?.[1] && Number(share) >= 0.5);
      return seen ? Number(seen[0]) : NaN;
    },
  };
}

const buttonCentre = (p: Program, selector: string, text: string) =>
  p.eval<{ x: number; y: number } | null>(`const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((x) => x.textContent.trim() === ${JSON.stringify(text)});
    if (!b || b.disabled) return null;
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);

/** Waits until no viewport has rendered for 1.5 s (work spread over frames has ended); gives the gaps seen. */
async function drawnAndStill(p: Program): Promise<Gaps> {
  for (;;) {
    const gaps = await readGaps(p);
    if (gaps.lastRenderAt !== null && Date.now() - gaps.lastRenderAt > 1500) return gaps;
    await sleep(250);
  }
}

/**
 * Clicks the button (selector and text) and measures the opening it starts:
 * the main thread's gaps within the view's elements until `opened` and the
 * view drawn and still, and the first image's time from `firstImageAt`.
 */
async function openByClick(
  program: Program,
  x: ReturnType<typeof screen>,
  within: string,
  [selector, text]: [string, string],
  { what, opened, firstImageAt }: { what: string; opened: () => Promise<boolean>; firstImageAt: (gaps: Gaps) => Promise<number> },
): Promise<Opening> {
  await startGapProbe(program, within);
  const at = await buttonCentre(program, selector, text);
  if (!at) throw new Error(`no ${text} button`);
  const click = x.click(at.x, at.y);
  await waitUntil(opened, 180_000, what);
  const gaps = await drawnAndStill(program);
  const firstImage = await firstImageAt(gaps);
  await stopGapProbe(program);
  return { firstImageMs: firstImage - click, drawnMs: (gaps.lastRenderAt ?? NaN) - click, gaps };
}

/** The middle of the axial plane (the first cell of the view), learned from a first opening. */
let axialRegion: Region | undefined;

async function oneRun(bin: string, folder: string, dir: string): Promise<Run> {
  const display = await startPrivateDisplay();
  // another build starts in place of the test build: the wrapper runs it with the arguments that follow
  const wrapper = bin === programPath ? undefined : ['bash', '-c', 'exec "$0" "${@:2}"', bin];
  const program = await launch({ args: [folder], env: { DISPLAY: display.display }, wrapper });
  try {
    const x = screen(display.display);
    await openedAndStill(program);
    // every image decoded into the cache, as when a series has been read through
    const full = slices * 512 * 512 * 2 * 0.95;
    await waitUntil(() => program.eval<boolean>(`return window.__qmxApp.resources().cachedBytes >= ${full};`), 120_000, 'the series in the image cache');
    await sleep(1000);

    const watch = axialRegion ? watchGreyAfterChange(display.display, x.onScreen(axialRegion)) : undefined;
    const mpr = await openByClick(program, x, '.mpr-planes', ['.toolbar button', 'MPR'], {
      what: 'the MPR volume',
      opened: () => program.eval<boolean>(`return document.querySelector('.mpr-view')?.dataset.loaded === '${slices}/${slices}';`),
      firstImageAt: async () => (watch ? watch.stop() : NaN),
    });
    axialRegion ??= await program.eval<Region>(`const r = document.querySelector('.mpr-cell .mpr-viewport').getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2 - 60), y: Math.round(r.top + r.height / 2 - 60), width: 120, height: 120 };`);
    const threeD = await openByClick(program, x, '.mpr-3d', ['.mpr-header button', '3D'], {
      what: 'the 3D rendering',
      opened: async () => (await readGaps(program)).firstRenderAt !== null,
      firstImageAt: async (gaps) => gaps.firstRenderAt ?? NaN,
    });
    if (!withExports) return { mpr, threeD, exports: [] };
    await program.eval(`[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent.trim() === 'Exit MPR').click(); return true;`);
    await waitUntil(() => program.eval<boolean>(`return !document.querySelector('.mpr-view') && !!document.querySelector('.grid .cell canvas');`), 30_000, 'MPR to close');
    await sleep(1000);
    return { mpr, threeD, exports: await measureExports(program, dir) };
  } finally {
    await program.kill();
    removeDir(program.dataHome);
    display.close();
  }
}

const ms = (v: number) => (Number.isFinite(v) ? v.toFixed(0) : '—');
const cells = (results: Run[], pick: (r: Run) => number) => results.map((r) => ms(pick(r)).padStart(6)).join(' ');

it(`MPR and 3D from real clicks in the program (${slices} slices)`, async () => {
  const dir = tempDir('vx-mpr-open-');
  const folder = path.join(dir, 'ct');
  writeCt(folder);
  const builds = before ? [['before', before], ['this build', programPath]] : [['this build', programPath]];
  const results = new Map<string, Run[]>(builds.map(([name]) => [name, []]));
  try {
    // a first opening learns where the axial plane lies on the screen
    await oneRun(programPath, folder, dir);
    for (let k = 0; k < runs; k++) for (const [name, bin] of builds) results.get(name)!.push(await oneRun(bin, folder, dir));
  } finally {
    removeDir(dir);
  }
  const rows: [string, (r: Run) => number][] = [
    ['MPR: first plane image on screen', (r) => r.mpr.firstImageMs],
    ['MPR: drawn and still', (r) => r.mpr.drawnMs],
    ['MPR: longest main-thread block', (r) => r.mpr.gaps.longestMs],
    ['MPR: blocks over 200 ms', (r) => r.mpr.gaps.over200],
    ['MPR: blocked in all (gaps > 50 ms)', (r) => r.mpr.gaps.blockedMs],
    ['3D: first rendering', (r) => r.threeD.firstImageMs],
    ['3D: drawn and still', (r) => r.threeD.drawnMs],
    ['3D: longest main-thread block', (r) => r.threeD.gaps.longestMs],
    ['3D: blocks over 200 ms', (r) => r.threeD.gaps.over200],
  ];
  for (const entry of withExports ? exportEntries : []) {
    const pick = (key: 'ms' | 'longest') => (r: Run) => {
      const e = r.exports.find((x) => x.name === entry.name);
      return e ? (key === 'ms' ? e.ms : e.gaps.longestMs) : NaN;
    };
    rows.push([`export ${entry.name}: click to its note`, pick('ms')], [`export ${entry.name}: longest block`, pick('longest')]);
  }
  const lines = [`MPR and 3D from real clicks: ${slices} slices of 512 × 512 in the image cache · ${os.cpus().length} threads · ${runs} fresh starts each (ms unless counted)`];
  lines.push(`  ${''.padEnd(36)}${builds.map(([name]) => name.padEnd(7 * runs + 2)).join('')}`);
  for (const [label, pick] of rows) lines.push(`  ${label.padEnd(36)}${builds.map(([name]) => `${cells(results.get(name)!, pick)}  `).join('')}`);
  for (const [name] of builds) {
    for (const r of results.get(name)!) lines.push(`  ${name}: blocks over 100 ms, MPR ${r.mpr.gaps.long.join(' ')} · 3D ${r.threeD.gaps.long.join(' ')}`);
  }
  console.log(lines.join('\n'));
}, 3_600_000);
