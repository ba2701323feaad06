// Wheel scrolling as a user gets it, side by side on one display: the
// program maximised, aeskulap, and the Orthanc web viewer in Chromium, each
// showing the same series of coded slices; xdotool turns the wheel through
// the whole series at each rate, and the frames are counted from the screen
// (distinct slices shown, frames in which two slices met, the longest time
// between two new frames, how long the picture went on after the last click),
// with the CPU time every process of the viewer used while the wheel turned
// and their memory (PSS) after it: the program with WebKit's processes,
// aeskulap, Chromium's processes with Orthanc.
// Figures only; nothing is asserted. Run through scripts/bench/scroll-bench.sh,
// which writes the series and provides the display and a private network.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { it } from 'vitest';
import { launch, removeDir, tempDir, type Program } from '../e2e/harness';
import { openedAndStill } from '../e2e/programSession';
import { figuresOf, locateGrid, sliceNow, watchWheel, type Figures, type Rect } from '../e2e/screenFrames';
import { cpuWatch, treePss } from './processTree';

const series = process.env.VELUMIX_SCROLL_SERIES ?? '';
const runs = Number(process.env.VELUMIX_SCROLL_RUNS ?? 3);
const rates = (process.env.VELUMIX_SCROLL_RATES ?? '60,90').split(',').map(Number);
const display = process.env.DISPLAY ?? '';
/** Other builds of the program (colon-separated), scrolled in the same runs (a before-and-after comparison). */
const others = (process.env.VELUMIX_SCROLL_BEFORE ?? '').split(':').filter((p) => p !== '');
/** "0" leaves the Orthanc web viewer out (a shorter before-and-after comparison). */
const withOrthanc = process.env.VELUMIX_SCROLL_ORTHANC !== '0';
const orthancPlugin = '/usr/lib/orthanc/libOrthancWebViewer.so.2.8';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface Session {
  grid: Rect;
  /** The viewer's processes: each with every process it started. */
  pids: number[];
  stop(): Promise<void>;
}

interface Viewer {
  name: string;
  open(): Promise<Session>;
}

/** Waits until the grid is on screen showing an end of the series. */
async function gridAtAnEnd(count: number, timeoutMs = 120_000): Promise<Rect> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const grid = await locateGrid(display);
    if (grid) {
      const slice = await sliceNow(display, grid);
      if (slice === 0 || slice === count - 1) {
        console.log(`grid at ${JSON.stringify(grid)} showing slice ${slice}`);
        return grid;
      }
    }
    if (Date.now() > deadline) throw new Error('the coded series did not show');
    await sleep(250);
  }
}

function program(count: number, name = 'Velumix', binary?: string): Viewer {
  return {
    name,
    async open() {
      const p: Program = await launch({ args: [series], program: binary });
      await openedAndStill(p);
      const grid = await gridAtAnEnd(count);
      return {
        grid,
        pids: [p.process.pid!],
        async stop() {
          await p.kill();
          removeDir(p.dataHome);
        },
      };
    },
  };
}

function ended(child: ChildProcess): Promise<void> {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.on('exit', () => resolve());
  });
}

function aeskulap(files: string[], count: number): Viewer {
  return {
    name: 'aeskulap',
    async open() {
      const child = spawn('aeskulap', files, { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
      const grid = await gridAtAnEnd(count);
      return {
        grid,
        pids: [child.pid!],
        async stop() {
          child.kill();
          await ended(child);
        },
      };
    },
  };
}

/** Orthanc with its web viewer holding the series (on this private network's loopback). */
async function startOrthanc(files: string[], dir: string): Promise<{ url: string; child: ChildProcess }> {
  const port = 18600 + Math.floor(Math.random() * 300);
  mkdirSync(path.join(dir, 'db'), { recursive: true });
  const config = path.join(dir, 'orthanc.json');
  writeFileSync(
    config,
    JSON.stringify({
      Name: 'scroll-bench',
      StorageDirectory: path.join(dir, 'db'),
      IndexDirectory: path.join(dir, 'db'),
      HttpPort: port,
      DicomServerEnabled: false,
      RemoteAccessAllowed: false,
      AuthenticationEnabled: false,
      Plugins: [orthancPlugin],
    }),
  );
  const child = spawn('Orthanc', [config], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      if ((await fetch(`${url}/system`)).ok) break;
    } catch {
      // not listening yet
    }
    if (i > 200) throw new Error('Orthanc did not start');
    await sleep(100);
  }
  for (const file of files) await fetch(`${url}/instances`, { method: 'POST', body: readFileSync(file) });
  return { url, child };
}

function orthancViewer(files: string[], count: number, dir: string): Viewer {
  let orthanc: { url: string; child: ChildProcess } | undefined;
  let warmed = false;
  return {
    name: 'Orthanc web viewer (Chromium)',
    async open() {
      orthanc ??= await startOrthanc(files, dir);
      const [seriesId] = (await (await fetch(`${orthanc.url}/series`)).json()) as string[];
      const profile = tempDir('vx-scroll-chromium-');
      const child = spawn(
        '/usr/bin/chromium',
        [
          '--no-sandbox',
          `--user-data-dir=${profile}`,
          '--no-first-run',
          '--disable-background-networking',
          '--disable-component-update',
          '--disable-sync',
          '--password-store=basic',
          '--start-maximized',
          `--app=${orthanc.url}/web-viewer/app/viewer.html?series=${seriesId}`,
        ],
        { stdio: 'ignore', env: { ...process.env, DISPLAY: display } },
      );
      const grid = await gridAtAnEnd(count);
      if (!warmed) {
        // The viewer fetches each image when first shown: one slow pass there and back first.
        await watchWheel(display, grid, count - 1, 40, 5);
        await watchWheel(display, grid, count - 1, 40, 4);
        warmed = true;
      }
      return {
        grid,
        pids: [child.pid!, orthanc.child.pid!],
        async stop() {
          child.kill();
          await ended(child);
          removeDir(profile);
        },
      };
    },
  };
}

/** xdotool's delay between clicks for a rate (a click itself takes about a millisecond). */
const delayFor = (rate: number) => Math.max(1, Math.round(1000 / rate) - 1);

interface Result extends Figures {
  viewer: string;
  rate: number;
  run: number;
  clicksPerS: number;
  /** CPU seconds of all the viewer's processes while the wheel was watched (its clicks, until the picture kept still). */
  cpuS: number;
  /** Memory (PSS) of all the viewer's processes after the scroll, MiB. */
  pssMiB: number;
}

function table(results: Result[], clicks: number): string {
  const lines: string[] = [];
  const median = (v: number[]) => [...v].sort((a, b) => a - b)[v.length >> 1];
  for (const rate of rates) {
    const reference = median(results.filter((r) => r.viewer === 'aeskulap' && r.rate === rate).map((r) => r.slices));
    lines.push(
      `wheel at ${rate} clicks/s, ${clicks} clicks through the series (median of ${runs}; each run: slices shown, frames, torn, longest gap, lag after the last click, slice at the end, CPU seconds of all its processes from just before the first click until the picture kept still for 2.5 s, their memory after it)`,
    );
    for (const viewer of [...new Set(results.map((r) => r.viewer))]) {
      const mine = results.filter((r) => r.viewer === viewer && r.rate === rate);
      if (mine.length === 0) continue;
      const slices = median(mine.map((r) => r.slices));
      const ratio = reference ? (slices / reference).toFixed(2) : '—';
      lines.push(
        `  ${viewer.padEnd(32)} ${String(slices).padStart(4)} slices shown   ${ratio.padStart(5)} × aeskulap   longest gap ${median(mine.map((r) => r.longestGapMs)).toFixed(0).padStart(5)} ms` +
          `   CPU ${median(mine.map((r) => r.cpuS)).toFixed(1).padStart(5)} s   memory ${median(mine.map((r) => r.pssMiB)).toFixed(0).padStart(5)} MiB`,
      );
      for (const r of mine) {
        lines.push(
          `      run ${r.run}: ${r.slices} slices, ${r.frames} frames, ${r.torn} torn, gap ${r.longestGapMs.toFixed(0)} ms, lag ${r.lagMs.toFixed(0)} ms, ends on ${r.last}, wheel at ${r.clicksPerS.toFixed(0)}/s, CPU ${r.cpuS.toFixed(1)} s, ${r.pssMiB.toFixed(0)} MiB`,
        );
      }
    }
  }
  return lines.join('\n');
}

it('scrolls the series with the wheel in each viewer', async () => {
  if (!series || !display) throw new Error('run through scripts/bench/scroll-bench.sh');
  const files = readdirSync(series)
    .filter((f) => f.endsWith('.dcm'))
    .sort()
    .map((f) => path.join(series, f));
  const count = files.length;
  const work = tempDir('vx-scroll-bench-');
  const viewers = [program(count), aeskulap(files, count)];
  // each named by its folder
  for (const binary of others) viewers.push(program(count, `Velumix (${path.basename(path.dirname(binary))})`, binary));
  if (!withOrthanc) console.log('the Orthanc web viewer is left out');
  else if (existsSync(orthancPlugin)) viewers.push(orthancViewer(files, count, work));
  else console.log('the Orthanc web viewer is not installed (Debian package orthanc-webviewer): it is left out');
  const results: Result[] = [];
  try {
    for (let run = 1; run <= runs; run++) {
      for (const viewer of viewers) {
        const session = await viewer.open();
        const cpus = session.pids.map((pid) => cpuWatch(pid));
        const cpuNow = () => cpus.reduce((sum, cpu) => sum + cpu.total(), 0);
        try {
          // There and back: the wheel turns down through the series, then up.
          for (const [k, rate] of rates.entries()) {
            const cpuBefore = cpuNow();
            const watched = await watchWheel(display, session.grid, count - 1, delayFor(rate), k % 2 === 0 ? 5 : 4);
            const cpuS = cpuNow() - cpuBefore;
            const pssMiB = session.pids.reduce((sum, pid) => sum + treePss(pid), 0);
            results.push({ viewer: viewer.name, rate, run, clicksPerS: (count - 1) / (watched.clicksMs / 1000), cpuS, pssMiB, ...figuresOf(watched) });
          }
        } finally {
          for (const cpu of cpus) cpu.stop();
          await session.stop();
        }
      }
    }
  } finally {
    removeDir(work);
  }
  const cpus = os.cpus();
  console.log(
    [
      `${cpus[0]?.model ?? 'unknown CPU'} · ${cpus.length} threads · load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} · software OpenGL (LIBGL_ALWAYS_SOFTWARE=${process.env.LIBGL_ALWAYS_SOFTWARE ?? ''})`,
      table(results, count - 1),
    ].join('\n'),
  );
});
