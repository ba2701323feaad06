// A whole study from the PACS as the user gets it, beside DCMTK's getscu
// fetching the same study, in one run: a generated 500-slice CT (512 x 512,
// 16 bits) held by Orthanc (TCP_NODELAY on, as every peer runs best), opened
// from an HN search in the real program over C-GET and through the gateway
// stand-in. Per way: the first image on the screen (the screen probe), the
// study complete in the program (every image downloaded and registered, the
// background download ended), and the CPU seconds of all the program's
// processes over the 20 s from the click and their memory (PSS) at its end.
// Diagnostic rows (not what a user gets): how long the page's thread was
// busy between the click and the complete study (a timer that asks to run
// at once counts every delay over 6 ms), and the same 500 images through
// the program's bridge with the page's own work left out. Figures only; nothing is
// asserted. With VELUMIX_PACS_BEFORE naming another build of the program, its
// C-GET figures are taken in the same rounds, in turn with this build's.
// Run through scripts/bench/pacs-bench.sh.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { it } from 'vitest';
import { launch, removeDir, tempDir, type Program } from '../e2e/harness';
import { describeFile, orthancPort, openListed, searchHn, startGateway, startOrthanc, usePacsPrefs } from '../e2e/pacsPeers';
import { PrivateNet } from '../e2e/privateNet';
import { writeCtSeries } from './ctSeries';
import { cpuWatch, treePss } from './processTree';
import { regionOf, watchForImage } from './screenWatch';

const work = process.env.VELUMIX_PACS_WORK ?? tempDir('vx-pacs-bench-');
const slices = Number(process.env.VELUMIX_PACS_COUNT ?? 500);
const rounds = Number(process.env.VELUMIX_PACS_ROUNDS ?? 3);
const before = process.env.VELUMIX_PACS_BEFORE || undefined;
const rows: string[] = [];

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1];
const spread = (values: number[], unit: (v: number) => string) =>
  `${unit(median(values))} (${unit(Math.min(...values))}–${unit(Math.max(...values))})`;
const s2 = (v: number) => (Number.isFinite(v) ? `${v.toFixed(2)} s` : 'not seen');
const mb = (v: number) => `${v.toFixed(0)} MiB`;
const row = (name: string, figures: string, against = '') => rows.push(`  ${name.padEnd(54)} ${figures.padStart(26)}   ${against}`);
/** CPU and memory are taken over this time from the click: the decoding that follows a download counts too. */
const loadWindowMs = 20_000;
const sleep = (t: number) => new Promise((r) => setTimeout(r, t));

async function until(read: () => Promise<boolean>, timeoutMs = 300_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await read())) {
    if (Date.now() > deadline) throw new Error('timed out');
    await sleep(20);
  }
}

const app = <T>(p: Program, call: string) => p.eval<T>(`return window.__qmxApp.${call};`);

interface LoadFigures {
  firstImage: number;
  whole: number;
  /** Seconds the page's thread was busy from the click to the complete study. */
  busy: number;
  cpu: number;
  pss: number;
}

/** Opens the study from an HN search in a fresh program and times it from the click. */
async function measureLoad(dataHome: string, hn: string, study: string, pacs: Record<string, unknown>, program?: string): Promise<LoadFigures> {
  const p = await launch({ dataHome, program });
  try {
    await usePacsPrefs(p, pacs, { 'qmx.autoPrior': '0' });
    await searchHn(p, hn);
    await until(async () => ((await app<{ studies: string[] } | null>(p, 'pacs()'))?.studies.length ?? 0) > 0);
    // the first cell, still empty: the study opens into it
    const region = await regionOf(p, '[data-cell="0"]');
    const watch = watchForImage(region, 60_000);
    const cpu = cpuWatch(p.process.pid!);
    const cpuBefore = cpu.total();
    await p.eval(`const probe = { last: performance.now(), busy: 0, running: true };
      const tick = () => {
        if (!probe.running) return;
        const now = performance.now();
        if (now - probe.last > 6) probe.busy += now - probe.last - 4;
        probe.last = now;
        setTimeout(tick, 0);
      };
      window.__busyProbe = probe;
      setTimeout(tick, 0);
      return true;`);
    const t0 = Date.now();
    if (!(await openListed(p, study))) throw new Error('the study is not listed');
    // the study is complete once nothing is opening and the background download has ended
    await until(async () => (await app<unknown[]>(p, 'opening()')).length > 0 || (await app<string[]>(p, 'images()')).some((id) => id?.startsWith('pacs:')));
    await until(async () => (await app(p, 'background()')) === null && (await app<unknown[]>(p, 'opening()')).length === 0);
    const whole = (Date.now() - t0) / 1000;
    const busy = (await p.eval<number>('window.__busyProbe.running = false; return window.__busyProbe.busy;')) / 1000;
    const firstImage = ((await watch.shown) - t0) / 1000;
    await sleep(t0 + loadWindowMs - Date.now());
    const figures = { firstImage, whole, busy, cpu: cpu.total() - cpuBefore, pss: treePss(p.process.pid!) };
    cpu.stop();
    return figures;
  } finally {
    await p.kill();
  }
}

/** Seconds to bring every image through the program's bridge, 6 at a time, the page doing nothing with them. */
async function bridgeOnly(dataHome: string, files: ReturnType<typeof describeFile>[], program?: string): Promise<number> {
  const p = await launch({ dataHome, program });
  try {
    const node = { aet: 'ORTHANC', host: '127.0.0.1', port: orthancPort, retrieve: 'get', ownAet: 'VELUMIX' };
    const refs = JSON.stringify(files.map((f) => ({ node, studyUid: f.study, seriesUid: f.series, sopUid: f.sop })));
    return (
      (await p.eval<number>(`const refs = ${refs}; const bridge = window.__qmxBridge; let next = 0;
        const t0 = performance.now();
        const one = async () => {
          while (next < refs.length) {
            const bytes = await bridge.invoke('dimse_image', refs[next++]);
            if (!(bytes instanceof Uint8Array) || bytes.length === 0) throw new Error('no bytes');
          }
        };
        await Promise.all([one(), one(), one(), one(), one(), one()]);
        return performance.now() - t0;`)) / 1000
    );
  } finally {
    await p.kill();
  }
}

function getscu(dir: string, study: string): number {
  const into = path.join(dir, `getscu-${Date.now()}`);
  mkdirSync(into);
  const t0 = Date.now();
  const run = spawnSync('getscu', ['-aec', 'ORTHANC', '-od', into, '-k', 'QueryRetrieveLevel=STUDY', '-k', `StudyInstanceUID=${study}`, '127.0.0.1', String(orthancPort)], {
    stdio: 'ignore',
    env: { ...process.env, TCP_NODELAY: '1' },
  });
  const seconds = (Date.now() - t0) / 1000;
  removeDir(into);
  if (run.status !== 0) throw new Error('getscu failed');
  return seconds;
}

it('a whole study from the PACS, side by side with getscu', async () => {
  const folder = path.join(work, `ct${slices}`);
  if (!existsSync(path.join(folder, 'done'))) {
    // the gateway stand-in knows instance UIDs of five groups and more, as the hospital's gateway does
    writeCtSeries(folder, slices, 512, '1.2.826.0.1.3680043.10.999.31001');
    writeFileSync(path.join(folder, 'done'), '');
  }
  const files = Array.from({ length: slices }, (_, k) => describeFile(path.join(folder, `CT${String(k + 1).padStart(4, '0')}.dcm`)));
  const net = PrivateNet.here();
  const dir = tempDir('vx-pacs-bench-peers-');
  const orthanc = await startOrthanc(net, dir, files, { TcpNoDelay: true });
  const gateway = await startGateway(net, files);
  // the terms are accepted once, in a data folder every later start reuses
  const first = await launch({});
  const dataHome = first.dataHome;
  await first.kill();
  try {
    const cget = { source: 'dicom', node: { aet: 'ORTHANC', host: '127.0.0.1', port: orthancPort, retrieve: 'get' } };
    const ways: [string, Record<string, unknown>, string | undefined][] = [
      ...(before ? [['before: C-GET from Orthanc', cget, before] as [string, Record<string, unknown>, string]] : []),
      ['C-GET from Orthanc', cget, undefined],
      ['gateway stand-in', { source: 'gateway', gateway: gateway.address }, undefined],
    ];
    const theirs: number[] = [];
    const ours = new Map<string, LoadFigures[]>(ways.map(([name]) => [name, []]));
    const bridge: number[] = [];
    const bridgeBefore: number[] = [];
    for (let i = 0; i < rounds; i++) {
      theirs.push(getscu(dir, files[0].study));
      for (const [name, pacs, program] of ways) ours.get(name)!.push(await measureLoad(dataHome, files[0].hn, files[0].study, pacs, program));
      if (before) bridgeBefore.push(await bridgeOnly(dataHome, files, before));
      bridge.push(await bridgeOnly(dataHome, files));
    }
    rows.push(`${os.cpus()[0]?.model ?? 'CPU'} · ${os.cpus().length} threads · load ${os.loadavg()[0].toFixed(1)} · ${slices} CT slices of 512 x 512 · median (min–max) of ${rounds} runs`);
    const getscuMedian = median(theirs);
    row('DCMTK getscu, whole study', spread(theirs, s2));
    for (const [name] of ways) {
      const list = ours.get(name)!;
      const whole = list.map((f) => f.whole);
      row(`${name}: first image on the screen`, spread(list.map((f) => f.firstImage), s2));
      const goal = name.includes('C-GET') ? 'goal ≤ 1.2×' : 'as it is or better';
      row(`${name}: whole study in the program`, spread(whole, s2), `${(median(whole) / getscuMedian).toFixed(2)}× getscu (${goal})`);
      row(`${name}: diagnostic: the page's thread busy`, spread(list.map((f) => f.busy), s2), 'from the click to the whole study');
      row(`${name}: CPU s, all processes, 20 s from the click`, spread(list.map((f) => f.cpu), s2));
      row(`${name}: memory (PSS, all processes) 20 s after it`, spread(list.map((f) => f.pss), mb));
    }
    if (before) row('before: diagnostic: C-GET through the bridge alone', spread(bridgeBefore, s2), `${(median(bridgeBefore) / getscuMedian).toFixed(2)}× getscu`);
    row('diagnostic: C-GET images through the bridge only', spread(bridge, s2), `${(median(bridge) / getscuMedian).toFixed(2)}× getscu (the page's own work left out)`);
  } finally {
    orthanc.kill('SIGKILL');
    gateway.gateway.kill('SIGKILL');
    removeDir(dir);
    removeDir(dataHome);
    console.log(rows.join('\n'));
  }
});
