// The speed goals of the main road, side by side with what they are set
// against, in one run:
// - beside aeskulap, on a generated 500-slice CT (512 x 512, 16 bits): start
//   with the series to its first image on the screen (and Velumix's first
//   start, its caches emptied), the CPU seconds of all the program's processes
//   in the first 25 s and their memory (PSS) after loading;
// - dropped on a started program: the first image on the screen, on the first
//   drop and on a drop after Close All;
// - the batch beside the same page opening the same folder in Chromium;
// - reading and uploading 64 MiB beside a plain read into fresh memory;
// - sending the series beside storescu; CPU use while nothing changes on screen.
// A first image counts when the screen shows it (scripts/bench/screen_probe.c),
// never by the page's own say-so. Figures only; nothing is asserted. Run
// through scripts/bench/goals-bench.sh.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { it } from 'vitest';
import { openBrowser, serve } from '../browser/chromium';
import { writeCtSeries } from './ctSeries';
import { openPageInChromium } from './pageInChromium';
import { cpuWatch, processTree, treePss, treePssByProcess } from './processTree';
import { regionOf, screenCentre, watchForImage, type Region } from './screenWatch';
import { launch, removeDir, tempDir, type Program } from '../e2e/harness';

const work = process.env.VELUMIX_GOALS_WORK ?? tempDir('vx-goals-');
const peerPort = Number(process.env.VELUMIX_GOALS_PEER_PORT ?? 0);
const slices = Number(process.env.VELUMIX_GOALS_COUNT ?? 500);
const rounds = Number(process.env.VELUMIX_GOALS_ROUNDS ?? 3);
const cpuWindowMs = 25_000;
const MiB = 1024 * 1024;
const rows: string[] = [];

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1];
const spread = (values: number[], unit: (v: number) => string) =>
  `${unit(median(values))} (${unit(Math.min(...values))}–${unit(Math.max(...values))})`;
const row = (name: string, ours: string, against: string) => rows.push(`  ${name.padEnd(56)} ${ours.padStart(24)}   ${against}`);
const ms = (v: number) => (Number.isFinite(v) ? `${v.toFixed(0)} ms` : 'not seen');
const s2 = (v: number) => `${v.toFixed(2)} s`;
const mb = (v: number) => `${v.toFixed(0)} MiB`;
const ratio = (ours: number, theirs: number) => `${(ours / theirs).toFixed(2)}×`;

/** The median of each part over several breakdowns, largest first, the parts under `least` left out. */
function breakdown(parts: Record<string, number>[], unit: (v: number) => string, least: number): string {
  const names = [...new Set(parts.flatMap((p) => Object.keys(p)))];
  return names
    .map((name) => [name, median(parts.map((p) => p[name] ?? 0))] as const)
    .filter(([, value]) => value >= least)
    .sort((a, b) => b[1] - a[1])
    .map(([name, value]) => `${name} ${unit(value)}`)
    .join(' · ');
}
const sleep = (t: number) => new Promise((r) => setTimeout(r, t));

/** Polls the page until a cell shows an image (the page's own say-so, only to wait). */
async function pageShowsImage(p: Program, deadline = 120_000): Promise<void> {
  const end = Date.now() + deadline;
  for (;;) {
    try {
      if (await p.eval<boolean>('return !!window.__qmxApp && window.__qmxApp.images().some((id) => typeof id === "string");')) return;
    } catch {
      // the page is still loading
    }
    if (Date.now() > end) throw new Error('no image shown');
    await sleep(20);
  }
}

async function settled(p: Program): Promise<void> {
  for (let i = 0; i < 2400 && !(await p.eval<boolean>('return window.__qmxApp.settled();')); i++) await sleep(50);
}

/** Waits until the region shows no image (the last program's picture can outlive it for a moment). */
async function screenClear(region: Region): Promise<void> {
  for (let n = 0; n < 20 && Number.isFinite(await watchForImage(region, 200).shown); n++) await sleep(250);
}

/** The screen region of the first grid cell's image in a started program. */
const firstCellRegion = (p: Program): Promise<Region> => regionOf(p, '[data-cell="0"] .viewport');

interface StartFigures {
  firstImage: number;
  cpu: number;
  pss: number;
  /** CPU seconds by process and kind of thread, and PSS in MiB by process. */
  cpuByThread: Record<string, number>;
  pssByProcess: Record<string, number>;
  /** Moments of the page's own start, in ms from the program's start (empty for a peer). */
  pageTimeline: Record<string, number>;
}

interface Started {
  pid: number;
  end(): Promise<void>;
  /** The page's start as its own clock saw it, in epoch ms. */
  pageTimeline?(): Promise<Record<string, number>>;
}

/**
 * Starts a program on the series and measures, from the moment it is started:
 * the first image on the screen, then the CPU seconds of all its processes
 * over the first 25 s and their PSS at the end of them.
 */
async function measureStart(region: Region, start: () => Promise<Started>): Promise<StartFigures> {
  await screenClear(region);
  const watch = watchForImage(region, cpuWindowMs);
  const t0 = Date.now();
  const program = await start();
  const cpu = cpuWatch(program.pid);
  const seen = await watch.shown;
  await sleep(t0 + cpuWindowMs - Date.now());
  const figures = {
    firstImage: seen - t0,
    cpu: cpu.total(),
    pss: treePss(program.pid),
    cpuByThread: cpu.byThread(),
    pssByProcess: treePssByProcess(program.pid),
    pageTimeline: Object.fromEntries(Object.entries((await program.pageTimeline?.()) ?? {}).map(([name, at]) => [name, at - t0])),
  };
  cpu.stop();
  await program.end();
  return figures;
}

async function startAeskulap(files: string[]) {
  const child = spawn('aeskulap', files, { stdio: 'ignore', detached: true });
  return {
    pid: child.pid!,
    end: async () => {
      try {
        process.kill(-child.pid!, 'SIGKILL');
      } catch {
        // gone
      }
      await new Promise((r) => (child.exitCode === null ? child.on('exit', r) : r(null)));
    },
  };
}

const isVelumix = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'velumix';
  } catch {
    return false;
  }
};

/** Velumix started on the folder, found as soon as it runs (the harness connects to it later). */
async function startVelumix(folder: string, dataHome: string) {
  let program: Program | undefined;
  const launched = launch({ args: [folder], dataHome, waitReady: false }).then((p) => (program = p));
  let pid: number | undefined;
  for (let i = 0; i < 2000 && pid === undefined; i++) {
    pid = processTree(process.pid).find(isVelumix);
    if (pid === undefined) await sleep(2);
  }
  if (pid === undefined) throw new Error('the program did not start');
  return {
    pid,
    end: async () => {
      await launched;
      await program!.kill();
    },
    pageTimeline: async () => {
      await launched;
      return program!.eval<Record<string, number>>(pageTimelineScript);
    },
  };
}

/**
 * The page's start by its own clock (epoch ms): the page began to load, its
 * modules had run (DOMContentLoaded) and it first painted.
 */
const pageTimelineScript = `
  const origin = performance.timeOrigin;
  const navigation = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  const moments = { 'page begins': origin };
  if (navigation) moments['modules have run'] = origin + navigation.domContentLoadedEventEnd;
  if (paint) moments['first paint'] = origin + paint.startTime;
  return moments;`;

/** Notes, in the page, when the first image shows and when the batch has been registered. */
const watchScript = `window.__watch = {};
  const timer = setInterval(() => {
    const app = window.__qmxApp;
    if (!app) return;
    if (!window.__watch.first && app.images().some((id) => typeof id === 'string')) window.__watch.first = Date.now();
    if (window.__watch.first && !window.__watch.done && app.reading() === null && app.status() !== undefined) {
      window.__watch.done = Date.now();
      clearInterval(timer);
    }
  }, 5);`;

/** The application page in Chromium dropped the folder (stand-in bridge): first image and batch, in ms. */
async function chromiumOpensFolder(folder: string): Promise<{ first: number; done: number }> {
  const opened = await openPageInChromium();
  try {
    const { page } = opened;
    await page.waitForTimeout(500);
    await page.evaluate(watchScript);
    const t0 = await page.evaluate(() => Date.now());
    await page.evaluate(
      (paths) => (window as unknown as { __qmxDeliver(m: unknown): void }).__qmxDeliver({ event: 'qmx-drag-drop', payload: { type: 'drop', paths, position: { x: 10, y: 10 } } }),
      [folder],
    );
    await page.waitForFunction(() => (window as unknown as { __watch: { done?: number } }).__watch.done, null, { timeout: 120_000, polling: 10 });
    const watch = await page.evaluate(() => (window as unknown as { __watch: { first: number; done: number } }).__watch);
    return { first: watch.first - t0, done: watch.done - t0 };
  } finally {
    await opened.close();
  }
}

/** Time the page's thread (the web process's main thread) ran and waited for a core, in ms. */
function pageThreadTimes(pid: number): { ran: number; waited: number } {
  const web = processTree(pid).find((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  try {
    const [ran, waited] = readFileSync(`/proc/${web}/task/${web}/schedstat`, 'utf8').trim().split(' ').map(Number);
    return { ran: ran / 1e6, waited: waited / 1e6 };
  } catch {
    return { ran: NaN, waited: NaN };
  }
}

async function cpuShare(p: Program, seconds: number): Promise<number> {
  const cpu = cpuWatch(p.process.pid!);
  const before = cpu.total();
  await sleep(seconds * 1000);
  const used = cpu.total() - before;
  cpu.stop();
  return used / seconds;
}

it('goals side by side', async () => {
  const folder = path.join(work, `ct${slices}`);
  if (!existsSync(path.join(folder, 'done'))) {
    writeCtSeries(folder, slices);
    writeFileSync(path.join(folder, 'done'), '');
  }
  const files = readdirSync(folder).filter((f) => f.endsWith('.dcm')).sort().map((f) => path.join(folder, f));
  execFileSync('cat', files, { stdio: ['ignore', 'ignore', 'ignore'], maxBuffer: 1 << 30 }); // warm cache
  rows.push(`${os.cpus()[0]?.model ?? 'CPU'} · ${os.cpus().length} threads · load ${os.loadavg()[0].toFixed(1)} · ${files.length} CT slices of 512 x 512`);
  rows.push(`  ${'figure'.padEnd(56)} ${'Velumix'.padStart(24)}   against`);

  // The terms are accepted once in a data folder that the later starts reuse;
  // the first cell's place on the screen is noted there.
  const first = await launch({ args: [folder] });
  const dataHome = first.dataHome;
  await pageShowsImage(first);
  await settled(first);
  const cell = await firstCellRegion(first);
  await first.kill();

  // Start with the series, beside aeskulap, alternating.
  const ours: StartFigures[] = [];
  const oursCold: number[] = [];
  const theirs: StartFigures[] = [];
  for (let i = 0; i < rounds; i++) {
    theirs.push(await measureStart(screenCentre(), () => startAeskulap(files)));
    ours.push(await measureStart(cell, () => startVelumix(folder, dataHome)));
    // A first start: the web view's and the GL driver's caches are empty.
    removeDir(path.join(dataHome, 'cache'));
    await screenClear(cell);
    const cold = watchForImage(cell, 30_000);
    const t0 = Date.now();
    const p = await launch({ args: [folder], dataHome, waitReady: false });
    oursCold.push((await cold.shown) - t0);
    await p.kill();
  }
  const pick = <K extends keyof StartFigures>(list: StartFigures[], key: K) => list.map((f) => f[key]);
  const first3 = pick(ours, 'firstImage');
  const theirFirst = pick(theirs, 'firstImage');
  row('start with the series → first image', spread(first3, ms), `aeskulap ${spread(theirFirst, ms)} (${ratio(median(first3), median(theirFirst))})`);
  const timeline = pick(ours, 'pageTimeline');
  const moments = [...new Set(timeline.flatMap((t) => Object.keys(t)))]
    .map((name) => [name, median(timeline.map((t) => t[name] ?? NaN))] as const)
    .sort((a, b) => a[1] - b[1]);
  row('  the page by its own clock (diagnostic)', '', moments.map(([name, at]) => `${name} ${ms(at)}`).join(' · '));
  row('  first start (caches emptied)', spread(oursCold, ms), `(${ratio(median(oursCold), median(theirFirst))} aeskulap's start)`);
  const cpu = pick(ours, 'cpu');
  const theirCpu = pick(theirs, 'cpu');
  row('CPU, all processes, first 25 s', spread(cpu, s2), `aeskulap ${spread(theirCpu, s2)} (${ratio(median(cpu), median(theirCpu))})`);
  const pss = pick(ours, 'pss');
  const theirPss = pick(theirs, 'pss');
  row('memory (PSS, all processes) after 25 s', spread(pss, mb), `aeskulap ${spread(theirPss, mb)} (${ratio(median(pss), median(theirPss))})`);
  // Where they go (diagnostic): medians by process, and CPU by kind of thread.
  row('  memory by process (diagnostic)', '', breakdown(pick(ours, 'pssByProcess'), mb, 1));
  row('  CPU by thread (diagnostic)', '', breakdown(pick(ours, 'cpuByThread'), s2, 0.05));

  // Dropped on a started program: the first drop, then again after Close All.
  const dropFirst: number[] = [];
  const dropWarm: number[] = [];
  const pageRan: number[] = [];
  const pageWaited: number[] = [];
  const batchTimes: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const p = await launch({ dataHome });
    await sleep(1000);
    for (const times of [dropFirst, dropWarm]) {
      await p.eval(`${watchScript} return true;`);
      const before = pageThreadTimes(p.process.pid!);
      const seen = watchForImage(cell, 30_000);
      const t0 = Date.now();
      await p.drop('main', [folder]);
      times.push((await seen.shown) - t0);
      await settled(p);
      if (times === dropFirst) {
        const after = pageThreadTimes(p.process.pid!);
        pageRan.push(after.ran - before.ran);
        pageWaited.push(after.waited - before.waited);
        batchTimes.push((await p.eval<{ done: number }>('return window.__watch;')).done - t0);
        await p.eval(`document.querySelector('button[title^="ปิดภาพทั้งหมด"]').click(); return true;`);
        await screenClear(cell);
        await sleep(500);
      }
    }
    await p.kill();
  }
  row('drop the series (injected) → first image', spread(dropFirst, ms), 'goal ≤ 500 ms, timed from the screen');
  row('  again after Close All', spread(dropWarm, ms), 'goal ≤ 500 ms');

  // The same page in Chromium on the same folder, and registration alone there.
  const served = await serve();
  const browser = await openBrowser();
  let chromiumAdmit = NaN;
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(`${served.url}imaging-test.html`);
    await page.waitForFunction(() => '__imaging' in window);
    const f = (await page.evaluate(`window.__imaging.bench(${files.length}, 512)`)) as { admitMs: number };
    chromiumAdmit = f.admitMs;
  } finally {
    await browser.close();
    await served.close();
  }
  const chromiumOpens: { first: number; done: number }[] = [];
  for (let i = 0; i < rounds; i++) chromiumOpens.push(await chromiumOpensFolder(folder));
  const chromiumBatch = median(chromiumOpens.map((o) => o.done));
  row('drop → batch registered (page clock)', spread(batchTimes, ms), `the page in Chromium ${ms(chromiumBatch)} (${ratio(median(batchTimes), chromiumBatch)})`);
  row('  beside registration alone in Chromium (other work)', '', `${ms(chromiumAdmit)} (${ratio(median(batchTimes), chromiumAdmit)})`);
  // Where the batch's time went: the page's one thread working, waiting for a
  // core (other processes, the compositor), or idle (waiting for reads).
  row('  the page thread ran (diagnostic)', ms(median(pageRan)), `waited for a core ${ms(median(pageWaited))} (medians)`);

  // The bridge: 64 MiB read and uploaded, beside a warm read into fresh memory.
  const dir = tempDir('vx-goals-');
  const blob = path.join(dir, 'blob.bin');
  writeFileSync(blob, Buffer.alloc(64 * MiB, 7));
  const plain: number[] = [];
  for (let i = 0; i < 5; i++) {
    const t = performance.now();
    readFileSync(blob);
    plain.push(64 / ((performance.now() - t) / 1000));
  }
  const bridgeProgram = await launch({ args: [blob], dataHome });
  try {
    await bridgeProgram.invoke('take_opened');
    const bridge = await bridgeProgram.eval<{ read: number; up: number }>(`
      const b = window.__qmxBridge, size = ${64 * MiB};
      const rate = (ms) => 64 / (ms / 1000);
      const med = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
      const read = [], up = [];
      const payload = new Uint8Array(size);
      for (let i = 0; i < 5; i++) {
        let t = performance.now(); await b.invoke('plugin:fs|read_file', { path: ${JSON.stringify(blob)} }); read.push(rate(performance.now() - t));
        t = performance.now(); await b.invokeRaw('test_sink', payload); up.push(rate(performance.now() - t));
      }
      return { read: med(read), up: med(up) };`);
    const fresh = median(plain);
    row('read_file, 64 MiB (test hook, page clock)', `${bridge.read.toFixed(0)} MiB/s`, `plain read ${fresh.toFixed(0)} MiB/s (${ratio(bridge.read, fresh)})`);
    row('upload, 64 MiB (test hook, page clock)', `${bridge.up.toFixed(0)} MiB/s`, `plain read ${fresh.toFixed(0)} MiB/s (${ratio(bridge.up, fresh)})`);
  } finally {
    await bridgeProgram.kill();
  }

  // The series named at start, its batch left to end before anything is measured.
  const p = await launch({ args: [folder], dataHome });
  try {
    await pageShowsImage(p);
    await settled(p);
    await sleep(3000);

    // Sending the series from the page, one at a time and four at a time, beside storescu.
    if (peerPort > 0) {
      const storescu: number[] = [];
      for (let i = 0; i < 3; i++) {
        const t = performance.now();
        spawnSync('storescu', ['-aec', 'ANY', '127.0.0.1', String(peerPort), ...files], { stdio: 'ignore' });
        storescu.push((performance.now() - t) / 1000);
      }
      const send = await p.eval<Record<string, number>>(`
        const b = window.__qmxBridge;
        const scan = await b.invoke('find_dicom_files', { paths: [${JSON.stringify(folder)}] });
        const files = [];
        for (const f of scan.files) files.push(await b.invoke('plugin:fs|read_file', { path: f }));
        const node = JSON.stringify({ aet: 'ANY', host: '127.0.0.1', port: ${peerPort}, retrieve: 'get', ownAet: 'VELUMIX' });
        const out = {};
        for (const inFlight of [1, 4]) {
          let next = 0, failed = 0;
          const t = performance.now();
          await Promise.all(Array.from({ length: inFlight }, async () => {
            while (next < files.length) {
              const bytes = files[next++];
              try { await b.invokeRaw('dimse_send', bytes, { node }); } catch { failed++; }
            }
          }));
          out['s' + inFlight] = (performance.now() - t) / 1000;
          out['f' + inFlight] = failed;
        }
        return out;`);
      for (const n of [1, 4]) {
        row(`send the series, ${n} at a time (bridge call)`, s2(send['s' + n]), `storescu ${s2(median(storescu))} (${ratio(send['s' + n], median(storescu))})${send['f' + n] ? `, ${send['f' + n]} failed` : ''}`);
      }
    }

    // CPU of all processes while nothing changes on screen: idle, then with a progress bar shown.
    await sleep(2000);
    row('CPU, all processes, idle', `${(100 * (await cpuShare(p, 3))).toFixed(1)} %`, 'of one core (goal < 5 %)');
    await p.eval(`const bar = document.createElement('div');
      bar.id = 'bench-progress';
      bar.innerHTML = '<div class="progress large" role="progressbar"><span class="progress-label">กำลังอ่านไฟล์</span><span class="progress-track"><span class="progress-fill" style="width: 40%"></span></span><span class="progress-count">40% · 2/5</span></div>';
      document.body.appendChild(bar);
      return true;`);
    await sleep(2000);
    row('CPU, all processes, a progress bar (bench-made) shown', `${(100 * (await cpuShare(p, 3))).toFixed(1)} %`, 'of one core (goal < 5 %)');
  } finally {
    await p.kill();
    removeDir(dataHome);
    removeDir(dir);
  }
  console.log(rows.join('\n'));
});
