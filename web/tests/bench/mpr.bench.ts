// Time to open MPR (planes drawn, volume loaded) and 3D, and the frame rate
// of a full turn of the 3D camera, for a generated 500-slice CT in Chromium
// and in the real program, with the peak memory of each process tree
// (program, web process, GPU and other helpers). Figures only.
import { readdirSync, readFileSync } from 'node:fs';
import os from 'node:os';
import { it } from 'vitest';
import { openBrowser, serve } from '../browser/chromium';
import { launch, removeDir } from '../e2e/harness';
import { openImagingPage } from '../e2e/imagingPage';

const slices = Number(process.env.VELUMIX_BENCH_SLICES ?? 500);

interface Figures {
  slices: number;
  planesMs: number;
  loadedMs: number;
  threeDMs: number;
  rotationFps: number;
}

/** Resident memory (MiB) of each process of the tree under `root`, by command name. */
function treeMemory(root: number): Map<string, number> {
  const parents = new Map<number, number>();
  const names = new Map<number, string>();
  const rss = new Map<number, number>();
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      parents.set(pid, Number(/PPid:\s+(\d+)/.exec(status)?.[1]));
      names.set(pid, /Name:\s+(.+)/.exec(status)?.[1] ?? '?');
      rss.set(pid, Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024);
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid: number): boolean => pid === root || (parents.has(pid) && pid > 1 && inTree(parents.get(pid)!));
  const out = new Map<string, number>();
  for (const [pid, mib] of rss) if (inTree(pid)) out.set(names.get(pid)!, (out.get(names.get(pid)!) ?? 0) + mib);
  return out;
}

/** Samples the tree every 100 ms while `work` runs; gives its result and the peaks. */
async function withPeaks<T>(root: number, work: () => Promise<T>): Promise<{ result: T; peaks: Map<string, number> }> {
  const peaks = new Map<string, number>();
  const sample = () => {
    for (const [name, mib] of treeMemory(root)) peaks.set(name, Math.max(peaks.get(name) ?? 0, mib));
  };
  const timer = setInterval(sample, 100);
  try {
    const result = await work();
    sample();
    return { result, peaks };
  } finally {
    clearInterval(timer);
  }
}

function report(where: string, f: Figures, peaks: Map<string, number>): string {
  const memory = [...peaks].sort((a, b) => b[1] - a[1]).map(([name, mib]) => `    ${name.padEnd(28)}${mib.toFixed(0).padStart(7)} MiB`);
  return [
    `${where}: ${f.slices} slices of 512 × 512 · ${os.cpus().length} threads`,
    `  MPR: three planes drawn            ${f.planesMs.toFixed(0).padStart(7)} ms`,
    `  MPR: whole volume loaded           ${f.loadedMs.toFixed(0).padStart(7)} ms`,
    `  3D: first rendering drawn          ${f.threeDMs.toFixed(0).padStart(7)} ms`,
    `  3D: turning (4° steps, ≤ 90 or 30 s)${f.rotationFps.toFixed(1).padStart(7)} frames/s`,
    '  peak resident memory by process:',
    ...memory,
  ].join('\n');
}

const call = `return window.__mprBench(${slices}, 512);`;

it('MPR and 3D in Chromium', async () => {
  const served = await serve();
  const browser = await openBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1800, height: 900 } });
    await page.goto(`${served.url}imaging-test.html`);
    await page.waitForFunction(() => '__mprBench' in window);
    const root = (browser as unknown as { process?(): { pid?: number } }).process?.()?.pid ?? process.pid;
    const { result, peaks } = await withPeaks(root, () => page.evaluate(new Function(call) as () => Promise<Figures>) as Promise<Figures>);
    console.log(report('Chromium (SwiftShader)', result, peaks));
  } finally {
    await browser.close();
    await served.close();
  }
});

it('MPR and 3D in the program', async () => {
  const program = await launch();
  try {
    await openImagingPage(program);
    const { result, peaks } = await withPeaks(program.process.pid!, () => program.eval<Figures>(call));
    console.log(report('program (WebKitGTK, Mesa)', result, peaks));
  } finally {
    await program.kill();
    removeDir(program.dataHome);
  }
});
