// The PACS peers of the real-program journeys, inside a private network:
// Orthanc holding the fixture studies, the gateway stand-in serving the same
// files, and the program itself started in the same network.
import path from 'node:path';
import dicomParser from 'dicom-parser';
import type { ChildProcess } from 'node:child_process';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { fixtureDir, fixtureFiles } from '../../src/testing/fixtures';
import { launch, repoRoot, type LaunchOptions, type Program } from './harness';
import type { PrivateNet } from './privateNet';

export const orthancPort = 4242;
export const receiverPort = 11112;
export const studyFolders = ['studies/ct-2024', 'studies/ct-2022'];

export interface FixtureFile {
  path: string;
  hn: string;
  study: string;
  series: string;
  sop: string;
  sopClass: string;
  date: string;
  time: string;
  modality: string;
  description: string;
  name: string;
}

/** A UID of the fixtures under a root long enough for the gateway's test of instance UIDs. */
const longUid = (uid: string) => uid.replace(/^2\.25\./, '1.2.826.0.1.3680043.10.999.');

/**
 * The fixture studies copied into a folder with long UIDs (the gateway
 * recognises instance UIDs of at least five groups), read back for the peers.
 */
export function fixtureStudyFiles(dir: string, folders = studyFolders): FixtureFile[] {
  mkdirSync(path.join(dir, 'files'), { recursive: true });
  return folders.flatMap((folder) =>
    fixtureFiles(folder).map((relative, i) => {
      const file = path.join(dir, 'files', `${path.basename(folder)}-${i}.dcm`);
      copyFileSync(path.join(fixtureDir, relative), file);
      const original = dicomParser.parseDicom(new Uint8Array(readFileSync(file)));
      const changes = ['x0020000d', 'x0020000e', 'x00080018'].flatMap((tag) => [
        '-m',
        `(${tag.slice(1, 5)},${tag.slice(5)})=${longUid((original.string(tag) ?? '').trim())}`,
      ]);
      execFileSync('dcmodify', ['-nb', ...changes, file]);
      return describeFile(file);
    }),
  );
}

/** What the peers need to know of one file. */
export function describeFile(file: string): FixtureFile {
      const data = dicomParser.parseDicom(new Uint8Array(readFileSync(file)));
      const text = (tag: string) => (data.string(tag) ?? '').trim();
      return {
        path: file,
        hn: text('x00100020'),
        study: text('x0020000d'),
        series: text('x0020000e'),
        sop: text('x00080018'),
        sopClass: text('x00080016'),
        date: text('x00080020'),
        time: text('x00080030'),
        modality: text('x00080060'),
        description: text('x00081030'),
        name: Buffer.from(text('x00100010'), 'latin1').toString('utf8'),
      };
}

/** Orthanc answering to ORTHANC, with this station (VELUMIX at the receiver's port) as its C-MOVE destination. */
export async function startOrthanc(net: PrivateNet, dir: string, files: FixtureFile[], settings: Record<string, unknown> = {}): Promise<ChildProcess> {
  const config = path.join(dir, 'orthanc.json');
  const storage = path.join(dir, 'orthanc');
  const json = {
    Name: 'e2e', StorageDirectory: storage, IndexDirectory: storage, Plugins: [], HttpServerEnabled: false,
    DicomAet: 'ORTHANC', DicomPort: orthancPort, DicomCheckCalledAet: false,
    DicomAlwaysAllowStore: true, DicomAlwaysAllowFind: true, DicomAlwaysAllowGet: true, DicomAlwaysAllowMove: true,
    DicomModalities: { velumix: ['VELUMIX', '127.0.0.1', receiverPort] }, StorageCompression: false, SaveJobs: false,
    ...settings,
  };
  await import('node:fs').then((fs) => fs.writeFileSync(config, JSON.stringify(json)));
  const orthanc = net.start('Orthanc', [config]);
  await net.waitForPort(orthancPort);
  net.run('storescu', ['-aec', 'ORTHANC', '127.0.0.1', String(orthancPort), ...files.map((f) => f.path)]);
  return orthanc;
}

/** The gateway stand-in serving the fixture studies; its address as the gateway preference takes it. */
export async function startGateway(net: PrivateNet, files: FixtureFile[], image: Record<string, unknown> = {}) {
  const gateway = net.start('python3', [path.join(repoRoot, 'tests/pacs/fake_gateway.py')]);
  let said = '';
  const port = await new Promise<number>((resolve) =>
    gateway.stdout!.on('data', (d: Buffer) => {
      said += String(d);
      const match = /PORT (\d+)/.exec(said);
      if (match) resolve(Number(match[1]));
    }),
  );
  const firstOfStudy = files.filter((f, i) => files.findIndex((g) => g.study === f.study) === i);
  const studies = firstOfStudy.map((f) => {
    const row = Array.from({ length: 29 }, () => '');
    Object.assign(row, { 1: f.hn.padStart(9, '0'), 2: f.study, 4: f.name, 6: f.date, 14: f.time, 27: f.modality, 28: f.description });
    return row;
  });
  const control = (what: string, body?: unknown) =>
    net.run('curl', ['-s', ...(body ? ['-X', 'POST', '--data-binary', JSON.stringify(body)] : []), `http://127.0.0.1:${port}/${what}`]);
  const script = (extra: Record<string, unknown> = {}) =>
    control('__script', {
      studies,
      series: Object.fromEntries(
        [...new Set(files.map((f) => f.study))].map((study) => [
          study,
          files.filter((f) => f.study === study).map((f) => [f.series, f.sop, f.sopClass, f.date]),
        ]),
      ),
      files: Object.fromEntries(files.map((f) => [f.sop, f.path])),
      default: { operation: true, ...image },
      ...extra,
    });
  script();
  /** The SOP Instance UIDs of the image requests, in arrival order. */
  const imageRequests = (): string[] =>
    (JSON.parse(control('__log')).requests as { body: string }[])
      .map((r) => new URLSearchParams(r.body))
      .filter((form) => form.get('MfcISAPICommand') === 'getImage')
      .map((form) => form.get('sopIUID') ?? '');
  return { gateway, address: `127.0.0.1:${port}`, script, imageRequests };
}

/** The program inside the network, with its own session bus there. */
export function launchInside(net: PrivateNet, options: Omit<LaunchOptions, 'wrapper'> = {}): Promise<Program> {
  return launch({ ...options, wrapper: [...net.prefix, 'dbus-run-session', '--'] });
}

/**
 * Slows the network's loopback to a trickle (a token bucket of `rate`, e.g.
 * "256kbit") until the returned function puts it back.
 */
export function throttleLoopback(net: PrivateNet, rate: string): () => void {
  // The bucket holds whole packets only: loopback's packets shrink to Ethernet's size.
  net.run('ip', ['link', 'set', 'lo', 'mtu', '1500']);
  net.run('tc', ['qdisc', 'add', 'dev', 'lo', 'root', 'tbf', 'rate', rate, 'burst', '4kb', 'latency', '2s']);
  return () => {
    net.run('tc', ['qdisc', 'del', 'dev', 'lo', 'root']);
    net.run('ip', ['link', 'set', 'lo', 'mtu', '65536']);
  };
}

/** Stores the PACS preferences and reloads the page so that they are read at start. */
export async function usePacsPrefs(p: Program, pacs: Record<string, unknown>, more: Record<string, string> = {}): Promise<void> {
  const entries = { ...more, 'qmx.prefs': JSON.stringify({ pacs }) };
  await p.eval(`for (const [k, v] of Object.entries(${JSON.stringify(entries)})) localStorage.setItem(k, v);
    window.__qmxBeforeReload = true; setTimeout(() => location.reload(), 0); return true;`);
  // The old page answers until the reload replaces it: wait for the new one.
  for (let i = 0; i < 300 && (await p.eval('return !!window.__qmxBeforeReload;').catch(() => true)); i++) await new Promise((r) => setTimeout(r, 100));
  await p.waitReady();
  await p.acceptTerms();
  for (let i = 0; i < 300 && !(await p.eval('return !!window.__qmxApp;').catch(() => false)); i++) await new Promise((r) => setTimeout(r, 100));
}

/** Types an HN into the tool bar's box and presses Enter, as a user does. */
export const searchHn = (p: Program, hn: string, label = 'main') =>
  p.eval(
    `const input = document.querySelector('form.pacs-search input');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(hn)});
     input.dispatchEvent(new Event('input', { bubbles: true }));
     await new Promise((r) => setTimeout(r, 50));
     document.querySelector('form.pacs-search').requestSubmit();
     return true;`,
    label,
  );

/** Clicks a study of the PACS list in the study bar. */
export const openListed = (p: Program, studyUid: string) =>
  p.eval(
    `const row = document.querySelector('.pacs-row[data-key="${studyUid}"]');
     if (!row) return false;
     const r = row.getBoundingClientRect();
     for (const type of ['pointerdown', 'pointerup']) row.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, isPrimary: true, button: 0, buttons: type === 'pointerdown' ? 1 : 0, clientX: r.left + 10, clientY: r.top + 10 }));
     return true;`,
  );
