// The speed goals of the main road, side by side with what they are set
// against: a 500-file CT folder to its first image (dropped, and named at
// start) and to the whole batch beside the same page opening the same folder
// in Chromium (and Chromium's registration alone); reading and uploading
// 64 MiB beside a plain read into fresh memory; sending the series beside storescu; CPU use while nothing changes on screen.
// Figures only; nothing is asserted. Run through scripts/bench/goals-bench.sh,
// which makes the folder and starts the storage peer.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { it } from 'vitest';
import { openBrowser, serve } from '../browser/chromium';
import { openPageInChromium } from './pageInChromium';
import { launch, removeDir, tempDir, type Program } from '../e2e/harness';

const folder = process.env.VELUMIX_GOALS_FOLDER ?? '';
const peerPort = Number(process.env.VELUMIX_GOALS_PEER_PORT ?? 0);
const storescuSeconds = Number(process.env.VELUMIX_GOALS_STORESCU_S ?? NaN);
const MiB = 1024 * 1024;
const rows: string[] = [];

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1];
const row = (name: string, ours: string, against: string) => rows.push(`  ${name.padEnd(40)} ${ours.padStart(14)}   ${against}`);
const ms = (v: number) => `${v.toFixed(0)} ms`;
const sleep = (t: number) => new Promise((r) => setTimeout(r, t));

/** Polls the page until a cell shows an image; the wall-clock time it was seen. */
async function firstImageSeen(p: Program, deadline = 120_000): Promise<number> {
  const end = Date.now() + deadline;
  for (;;) {
    try {
      if (await p.eval<boolean>('return !!window.__qmxApp && window.__qmxApp.images().some((id) => typeof id === "string");')) {
        return Date.now();
      }
    } catch {
      // the page is still loading
    }
    if (Date.now() > end) throw new Error('no image shown');
    await sleep(10);
  }
}

const children = (p: number): number[] => {
  try {
    return readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
};

/** The program's first web process (the main window's page), 0 when none is found. */
function webProcessOf(pid: number): number {
  for (const c of children(pid)) {
    try {
      if (readFileSync(`/proc/${c}/stat`, 'utf8').includes('(WebKitWebProces')) return c;
    } catch {
      // gone
    }
    const deeper = webProcessOf(c);
    if (deeper) return deeper;
  }
  return 0;
}

/** Time the page's thread (the web process's main thread) ran and waited for a core, in ms. */
function pageThreadTimes(webPid: number): { ran: number; waited: number } {
  try {
    const [ran, waited] = readFileSync(`/proc/${webPid}/task/${webPid}/schedstat`, 'utf8').trim().split(' ').map(Number);
    return { ran: ran / 1e6, waited: waited / 1e6 };
  } catch {
    return { ran: NaN, waited: NaN };
  }
}

/** CPU time (user + system, in clock ticks) of the program's web processes. */
function webProcessTicks(pid: number): number {
  let ticks = 0;
  const walk = (p: number) => {
    for (const c of children(p)) {
      try {
        const stat = readFileSync(`/proc/${c}/stat`, 'utf8');
        const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        if (comm.startsWith('WebKitWebProces')) ticks += Number(fields[11]) + Number(fields[12]);
      } catch {
        // gone
      }
      walk(c);
    }
  };
  walk(pid);
  return ticks;
}

async function cpuShare(p: Program, seconds: number): Promise<number> {
  const t0 = webProcessTicks(p.process.pid!);
  await sleep(seconds * 1000);
  return (webProcessTicks(p.process.pid!) - t0) / 100 / seconds;
}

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
async function chromiumOpensFolder(): Promise<{ first: number; done: number }> {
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

it('goals side by side', async () => {
  const files = readdirSync(folder).filter((f) => f.endsWith('.dcm'));
  rows.push(`${os.cpus()[0]?.model ?? 'CPU'} · ${os.cpus().length} threads · ${files.length} files in the folder`);
  rows.push(`  ${'figure'.padEnd(40)} ${'ours'.padStart(14)}   against`);

  // Chromium registering the same series from memory (the imaging test page).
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
  // Chromium doing the same page work on the same folder.
  const chromiumOpens: { first: number; done: number }[] = [];
  for (let i = 0; i < 3; i++) chromiumOpens.push(await chromiumOpensFolder());
  const chromiumFirst = median(chromiumOpens.map((o) => o.first));
  const chromiumBatch = median(chromiumOpens.map((o) => o.done));

  // The terms are accepted once in a data folder that the later starts reuse.
  const first = await launch();
  const dataHome = first.dataHome;
  await first.eval('await new Promise((r) => setTimeout(r, 300)); return true;');
  await first.kill();

  // Named at start: from the process start to the first image.
  const startTimes: number[] = [];
  for (let i = 0; i < 3; i++) {
    const t0 = Date.now();
    const p = await launch({ args: [folder], dataHome, waitReady: false });
    startTimes.push((await firstImageSeen(p)) - t0);
    await p.kill();
  }
  row('start with the folder → first image', ms(median(startTimes)), 'goal ≤ 2000 ms');

  // Dropped on a running program: first image and the whole batch.
  const dropTimes: number[] = [];
  const batchTimes: number[] = [];
  const pageRan: number[] = [];
  const pageWaited: number[] = [];
  for (let i = 0; i < 3; i++) {
    const p = await launch({ dataHome });
    const webPid = webProcessOf(p.process.pid!);
    await p.eval(`${watchScript} return true;`);
    const before = pageThreadTimes(webPid);
    const t0 = Date.now();
    await p.drop('main', [folder]);
    let watch: { first?: number; done?: number } = {};
    for (let n = 0; n < 12000 && !watch.done; n++) {
      await sleep(10);
      watch = await p.eval('return window.__watch;');
    }
    const after = pageThreadTimes(webPid);
    dropTimes.push(watch.first! - t0);
    batchTimes.push(watch.done! - t0);
    pageRan.push(after.ran - before.ran);
    pageWaited.push(after.waited - before.waited);
    await p.kill();
  }
  row('drop the folder → first image', ms(median(dropTimes)), `goal ≤ 1000 ms; the page in Chromium ${ms(chromiumFirst)}`);
  row('drop the folder → batch registered', ms(median(batchTimes)), `the page in Chromium ${ms(chromiumBatch)} (goal ≤ 1.5×: ${(median(batchTimes) / chromiumBatch).toFixed(2)}×)`);
  // Registration alone, from memory, in Chromium: no reading, placement or drawing.
  row('  beside registration alone in Chromium', '', `${ms(chromiumAdmit)} (${(median(batchTimes) / chromiumAdmit).toFixed(2)}×)`);
  // Where the batch's time went: the page's one thread working, waiting for a
  // core (other processes, the compositor), or idle (waiting for reads).
  row('  the page thread ran', ms(median(pageRan)), `waited for a core ${ms(median(pageWaited))} (medians)`);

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
    row('read_file, 64 MiB', `${bridge.read.toFixed(0)} MiB/s`, `plain read ${fresh.toFixed(0)} MiB/s (goal ≥ 0.9×: ${(bridge.read / fresh).toFixed(2)}×)`);
    row('upload, 64 MiB', `${bridge.up.toFixed(0)} MiB/s`, `plain read ${fresh.toFixed(0)} MiB/s (goal ≥ 1×: ${(bridge.up / fresh).toFixed(2)}×)`);
  } finally {
    await bridgeProgram.kill();
  }

  // The folder named at start, its batch left to end before anything is measured.
  const p = await launch({ args: [folder], dataHome });
  try {
    await firstImageSeen(p);
    while (await p.eval('return window.__qmxApp.reading() !== null;')) await sleep(50);
    await sleep(3000);

    // Sending the series from the page, one at a time and four at a time.
    if (peerPort > 0) {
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
        row(`send the series, ${n} at a time`, `${send['s' + n].toFixed(2)} s`, `storescu ${storescuSeconds.toFixed(2)} s (goal ≤ 1.2×: ${(send['s' + n] / storescuSeconds).toFixed(2)}×)${send['f' + n] ? `, ${send['f' + n]} failed` : ''}`);
      }
    }

    // CPU while nothing changes on screen: idle, then with a progress bar shown.
    await sleep(2000);
    row('web process CPU, idle', `${(100 * (await cpuShare(p, 3))).toFixed(1)} %`, 'of one core (goal < 5 %)');
    await p.eval(`const bar = document.createElement('div');
      bar.id = 'bench-progress';
      bar.innerHTML = '<div class="progress large" role="progressbar"><span class="progress-label">กำลังอ่านไฟล์</span><span class="progress-track"><span class="progress-fill" style="width: 40%"></span></span><span class="progress-count">40% · 2/5</span></div>';
      document.body.appendChild(bar);
      return true;`);
    await sleep(2000);
    row('web process CPU, progress bar shown', `${(100 * (await cpuShare(p, 3))).toFixed(1)} %`, 'of one core (goal < 5 %)');
  } finally {
    await p.kill();
    removeDir(dataHome);
    removeDir(dir);
  }
  console.log(rows.join('\n'));
});
