// The time from an HN search to the first image and to the whole study in
// the real program, over C-GET from Orthanc and through the gateway
// stand-in, beside DCMTK's getscu fetching the same study (Orthanc and
// getscu with TCP_NODELAY, as they run best), with the ratio of each whole
// study to getscu's. Runs only from scripts/bench/pacs-bench.sh
// (VX_PACS_BENCH names the generated series).
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { removeDir, tempDir, type Program } from './harness';
import { describeFile, launchInside, openListed, orthancPort, searchHn, startGateway, startOrthanc, usePacsPrefs } from './pacsPeers';
import type { FixtureFile } from './pacsPeers';
import { PrivateNet } from './privateNet';
import { app } from './programSession';

const series = process.env.VX_PACS_BENCH;
let net: PrivateNet;
let dir: string;
let files: FixtureFile[];

beforeAll(async () => {
  if (!series) return;
  net = await PrivateNet.open();
  dir = tempDir('vx-bench-pacs-');
  files = readdirSync(series).sort().map((name) => describeFile(path.join(series, name)));
});

afterAll(() => {
  net?.close();
  if (dir) removeDir(dir);
});

async function until(read: () => Promise<boolean>, timeoutMs = 600_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await read())) {
    if (Date.now() > deadline) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Seconds from the search to the first image shown and to every image fetched. */
async function timeOpen(p: Program, wholeStudy: () => Promise<boolean>) {
  const t0 = Date.now();
  await searchHn(p, files[0].hn);
  await until(async () => ((await app<{ studies: string[] } | null>(p, 'pacs()'))?.studies.length ?? 0) > 0);
  await openListed(p, files[0].study);
  await until(async () => (await app<string[]>(p, 'images()')).some((id) => id?.startsWith('pacs:')));
  const first = (Date.now() - t0) / 1000;
  await until(wholeStudy);
  return { first, whole: (Date.now() - t0) / 1000 };
}

it.runIf(series)('HN search to first image and to the whole study', async () => {
  const orthanc = await startOrthanc(net, dir, files);
  const gw = await startGateway(net, files);
  try {
    const report: string[] = [`${files.length} images`];
    const wholes: [string, number][] = [];
    for (const [name, prefs] of [
      ['gateway stand-in', { source: 'gateway', gateway: gw.address }],
      ['Orthanc C-GET', { source: 'dicom', node: { aet: 'ORTHANC', host: '127.0.0.1', port: orthancPort, retrieve: 'get' } }],
    ] as const) {
      const p = await launchInside(net);
      try {
        await usePacsPrefs(p, prefs, { 'qmx.autoPrior': '0' });
        const whole =
          name === 'gateway stand-in'
            ? async () => new Set(gw.imageRequests()).size >= files.length && (await app(p, 'background()')) === null
            : async () => (await app(p, 'background()')) === null && (await app<unknown[]>(p, 'opening()')).length === 0;
        const t = await timeOpen(p, whole);
        report.push(`${name.padEnd(18)} first image ${t.first.toFixed(2)} s   whole study ${t.whole.toFixed(2)} s`);
        wholes.push([name, t.whole]);
      } finally {
        await p.kill();
        removeDir(p.dataHome);
      }
    }
    const t0 = Date.now();
    net.run('getscu', ['-aec', 'ORTHANC', '-od', dir, '-k', 'QueryRetrieveLevel=STUDY', '-k', `StudyInstanceUID=${files[0].study}`, '127.0.0.1', String(orthancPort)], 600_000);
    const getscu = (Date.now() - t0) / 1000;
    report.push(`${'DCMTK getscu'.padEnd(18)} whole study ${getscu.toFixed(2)} s`);
    for (const [name, whole] of wholes) report.push(`${name.padEnd(18)} whole study / getscu ${(whole / getscu).toFixed(2)}`);
    console.log(report.join('\n'));
  } finally {
    orthanc.kill('SIGKILL');
    gw.gateway.kill('SIGKILL');
  }
});
