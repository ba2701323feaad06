// Memory over a day of reading, compressed: a generated CT (200 slices of
// 512 × 512 by default) opened, scrolled with the real wheel, shown in MPR
// and in 3D, and closed again, cycle after cycle, in the real program on a
// display of its own. After every cycle the proportional memory (PSS) of
// all the program's processes is summed and printed with the page's own
// counts of what it holds. Figures only; nothing is asserted. Run through
// scripts/bench/soak-bench.sh.
//   VELUMIX_SOAK_CYCLES (30), VELUMIX_SOAK_SLICES (200),
//   VELUMIX_SOAK_STEPS (a comma list of scroll, mpr, 3d; all by default)
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { it } from 'vitest';
import { benchCtSlice } from '../../src/testing/syntheticDicom';
import { launch, removeDir, tempDir } from '../e2e/harness';
import { processTree, pss } from '../e2e/processMemory';
import type { Program } from '../e2e/harness';
import { startPrivateDisplay } from '../e2e/privateDisplay';
import { waitUntil } from '../e2e/waitUntil';

const cycles = Number(process.env.VELUMIX_SOAK_CYCLES ?? 30);
const slices = Number(process.env.VELUMIX_SOAK_SLICES ?? 200);
const steps = new Set((process.env.VELUMIX_SOAK_STEPS ?? 'scroll,mpr,3d').split(','));
const MiB = 1024 * 1024;
const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / Math.max(1, values.length);
const sleep = (t: number) => new Promise((r) => setTimeout(r, t));

/** PSS in bytes of each process of the program, by command name (processes of one name summed). */
function pssByProcess(root: number): Map<string, number> {
  const out = new Map<string, number>();
  for (const pid of processTree(root)) {
    let name: string;
    try {
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      continue; // gone meanwhile
    }
    out.set(name, (out.get(name) ?? 0) + pss(pid));
  }
  return out;
}

function writeCt(dir: string): void {
  mkdirSync(dir, { recursive: true });
  for (let i = 0; i < slices; i++) writeFileSync(path.join(dir, `${String(i + 1).padStart(4, '0')}.dcm`), benchCtSlice(i, 512, '2.25.4711.1'));
}

const click = (p: Program, selector: string, text?: string) =>
  p.eval<boolean>(`const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((x) => ${text === undefined ? 'true' : `x.textContent.trim() === ${JSON.stringify(text)}`});
    if (!b || b.disabled) return false; b.click(); return true;`);

/** Real wheel clicks over the first cell: down through the stack and back up. */
async function wheelScroll(p: Program, display: string): Promise<void> {
  const x = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } }).trim();
  const window = x('getactivewindow');
  const info = execFileSync('xwininfo', ['-id', window], { encoding: 'utf8', env: { ...process.env, DISPLAY: display } });
  const left = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)?.[1]);
  const top = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)?.[1]);
  const cell = await p.eval<{ x: number; y: number }>(`const r = document.querySelector('.cell[data-cell="0"] .viewport').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
  x('mousemove', String(left + cell.x), String(top + cell.y));
  const clicks = String(Math.min(slices - 1, 150));
  x('click', '--repeat', clicks, '--delay', '16', '5');
  x('click', '--repeat', clicks, '--delay', '16', '4');
}

async function cycle(p: Program, folder: string, display: string): Promise<void> {
  await p.drop('main', [folder]);
  await waitUntil(() => p.eval<boolean>('return typeof window.__qmxApp?.images()[0] === "string" && window.__qmxApp.settled();'), 120_000, 'the series on screen');
  if (steps.has('scroll')) await wheelScroll(p, display);
  if (steps.has('mpr') || steps.has('3d')) {
    await waitUntil(() => click(p, '.toolbar button', 'MPR'), 30_000, 'the MPR button');
    await waitUntil(() => p.eval<boolean>(`return document.querySelector('.mpr-view')?.dataset.loaded === '${slices}/${slices}';`), 120_000, 'the MPR volume');
    if (steps.has('3d')) {
      await waitUntil(() => click(p, '.mpr-header button', '3D'), 30_000, 'the 3D button');
      // the first rendering shows something on the 3D canvas
      await waitUntil(
        () =>
          p.eval<boolean>(`const canvas = document.querySelector('.mpr-3d canvas');
            if (!canvas || !canvas.width) return false;
            const c = document.createElement('canvas'); c.width = 64; c.height = 64;
            const g = c.getContext('2d'); g.drawImage(canvas, 0, 0, 64, 64);
            return g.getImageData(0, 0, 64, 64).data.some((v, i) => i % 4 !== 3 && v > 20);`),
        180_000,
        'the 3D rendering',
      );
    }
    await click(p, '.mpr-header button', 'Exit MPR');
    await waitUntil(() => p.eval<boolean>(`return !document.querySelector('.mpr-view');`), 30_000, 'MPR to close');
  }
  await waitUntil(() => click(p, 'button[title^="ปิดภาพทั้งหมด"]'), 30_000, 'Close All');
  await waitUntil(() => p.eval<boolean>('return window.__qmxApp.studies().length === 0;'), 30_000, 'everything closed');
}

/**
 * What the program gives back after a close arrives over the next frames and
 * collections: the sum 3 s after the close, and once it has settled (two
 * readings 2 s apart within 2 %, at most 30 s after the close).
 */
async function readAfterClose(root: number): Promise<{ early: Map<string, number>; settled: Map<string, number>; waited: number }> {
  const t0 = Date.now();
  await sleep(3000);
  const early = pssByProcess(root);
  let settled = early;
  for (;;) {
    await sleep(2000);
    const next = pssByProcess(root);
    const change = Math.abs(total(next) - total(settled)) / total(settled);
    settled = next;
    if (change < 0.02 || Date.now() - t0 > 30_000) break;
  }
  return { early, settled, waited: (Date.now() - t0) / 1000 };
}

const total = (m: Map<string, number>) => [...m.values()].reduce((a, b) => a + b, 0);

it(`soak: ${cycles} cycles of open, ${[...steps].join(', ')}, close on a ${slices}-slice CT`, async () => {
  const dir = tempDir('vx-soak-');
  const folder = path.join(dir, 'ct');
  writeCt(folder);
  const screen = await startPrivateDisplay();
  const program = await launch({ env: { DISPLAY: screen.display } });
  const totals: number[] = [];
  const earlyTotals: number[] = [];
  try {
    await waitUntil(() => program.eval<boolean>('return !!window.__qmxApp;'), 30_000, 'the application');
    const root = program.process.pid!;
    const started = pssByProcess(root);
    console.log(`soak of the program: ${cycles} cycles of open, ${[...steps].join(', ')}, close · ${slices} slices of 512 × 512 · PSS of all its processes`);
    console.log(`  start        ${(total(started) / MiB).toFixed(0).padStart(7)} MiB`);
    for (let k = 1; k <= cycles; k++) {
      const t0 = Date.now();
      await cycle(program, folder, screen.display);
      const { early, settled: pss, waited } = await readAfterClose(root);
      const sum = total(pss);
      totals.push(sum);
      earlyTotals.push(total(early));
      const counts = await program.eval<Record<string, number> | null>('return window.__qmxApp.resources?.() ?? null;');
      const parts = [...pss].sort((a, b) => b[1] - a[1]).map(([name, bytes]) => `${name} ${(bytes / MiB).toFixed(0)}`);
      console.log(
        `  cycle ${String(k).padStart(3)}    ${(sum / MiB).toFixed(0).padStart(7)} MiB  (${parts.join(', ')}; 3 s after the close ${(total(early) / MiB).toFixed(0)}, settled at ${waited.toFixed(0)} s)  ${((Date.now() - t0) / 1000).toFixed(0)} s` +
          (counts ? `\n               page holds: ${Object.entries(counts).map(([key, v]) => `${key} ${v}`).join(', ')}` : ''),
      );
    }
    const at3 = totals[Math.min(2, totals.length - 1)];
    const last = totals.at(-1)!;
    const early3 = earlyTotals[Math.min(2, earlyTotals.length - 1)];
    console.log(
      [
        `  after cycle 3 ${(at3 / MiB).toFixed(0).padStart(7)} MiB · after cycle ${cycles} ${(last / MiB).toFixed(0)} MiB · ratio ${(last / at3).toFixed(2)} (goal ≤ 1.2; settled readings)`,
        `  3 s after the close: cycle 3 ${(early3 / MiB).toFixed(0)} MiB · cycle ${cycles} ${(earlyTotals.at(-1)! / MiB).toFixed(0)} MiB · ratio ${(earlyTotals.at(-1)! / early3).toFixed(2)}`,
        `  highest after a cycle ${(Math.max(...totals, ...earlyTotals) / MiB).toFixed(0)} MiB (goal ≤ 2560 MiB)`,
        // one reading after a cycle lands anywhere on the collector's saw; five together show the trend
        `  mean of cycles 3–7 ${(mean(totals.slice(2, 7)) / MiB).toFixed(0)} MiB · of the last five ${(mean(totals.slice(-5)) / MiB).toFixed(0)} MiB · ratio ${(mean(totals.slice(-5)) / mean(totals.slice(2, 7))).toFixed(2)}`,
      ].join('\n'),
    );
  } finally {
    await program.kill();
    removeDir(program.dataHome);
    screen.close();
    removeDir(dir);
  }
  // a cycle takes about a minute on a busy machine; the run's bound grows with the cycles
}, cycles * 180_000);
