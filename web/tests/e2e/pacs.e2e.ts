// The PACS in the real program, against real peers in a private network:
// an HN search and an opened study with its prior through the gateway
// stand-in, the shown series sent to storescp, Close All cancelling what is
// queued, a deep link to an unreachable PACS, Orthanc over C-GET and C-MOVE
// set up in the settings tab, Close All during a C-GET download, a push
// from storescu shown in both windows of the pair, Korean and Japanese
// names in the PACS list as dcmqrscp answers them (ISO 2022 code extensions),
// and a subtraction (DSA) cell sent as the run it was made from.
import type { ChildProcess } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import makeFixtures, { fixtureDir } from '../dicomFixtures.globalSetup';
import { removeDir, tempDir, type Program } from './harness';
import { describeFile, launchInside, openListed, searchHn, startGateway, startOrthanc, throttleLoopback, usePacsPrefs, fixtureStudyFiles, receiverPort } from './pacsPeers';
import type { FixtureFile } from './pacsPeers';
import { PrivateNet } from './privateNet';
import { chooseMore } from './cellActions';
import { app, openedAndStill, poll } from './programSession';

let net: PrivateNet;
let dir: string;
let files: FixtureFile[];
const peers: ChildProcess[] = [];
let program: Program | undefined;
const storePort = 11114;

beforeAll(async () => {
  makeFixtures();
  net = await PrivateNet.open();
  dir = tempDir('vx-e2e-pacs-');
  files = fixtureStudyFiles(dir);
});

afterEach(async () => {
  await program?.kill();
  if (program) removeDir(program.dataHome);
  program = undefined;
});

afterAll(() => {
  for (const peer of peers) peer.kill('SIGKILL');
  net?.close();
  removeDir(dir);
});

const studyOf = (f: FixtureFile[], n: number) => [...new Set(f.map((x) => x.study))][n];
const click = (p: Program, selector: string, text: string, label = 'main') =>
  p.eval(`const b = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent === ${JSON.stringify(text)});
    if (!b) return false; b.click(); return true;`, label);

describe('through the gateway stand-in', () => {
  it('searches an HN, opens the newest study at its first images, loads its prior for comparison and fills both in', async () => {
    const gw = await startGateway(net, files);
    peers.push(gw.gateway);
    program = await launchInside(net);
    const p = program;
    await usePacsPrefs(p, { source: 'gateway', gateway: gw.address });
    await searchHn(p, '12345');
    const [newest, older] = [studyOf(files, 0), studyOf(files, 1)];
    await poll(() => app(p, 'pacs()')).toEqual({ hn: '000012345', loading: false, error: null, studies: [newest, older] });
    expect(await openListed(p, newest)).toBe(true);
    await poll(() => app<{ key: string }[]>(p, 'studies()').then((s) => s.map((x) => x.key))).toEqual([newest, older]);
    // Both cells of 1×2 hold the newest study, so the prior waits in the study bar.
    await poll(() => app(p, 'status()')).toBe('โหลดผลเก่า 05/01/2022 มาเทียบแล้ว · อยู่ในแถบบน (กด 1×2 เพื่อดูคู่กัน)');
    await poll(() => app<string[]>(p, 'images()').then((ids) => ids.filter(Boolean).every((id) => id.startsWith('pacs:')) && ids.some(Boolean))).toBe(true);
    const firsts = new Set(files.filter((f) => f.study === newest).filter((f, i, all) => all.findIndex((g) => g.series === f.series) === i).map((f) => f.sop));
    expect(new Set(gw.imageRequests().slice(0, firsts.size))).toEqual(firsts);
    // Both studies download completely, every image once, and each is registered under its id.
    const all = files.filter((f) => f.study === newest || f.study === older).map((f) => f.sop).sort();
    await poll(async () => all.every((sop) => gw.imageRequests().includes(sop))).toBe(true);
    await poll(() => app(p, 'background()')).toBeNull();
    expect([...gw.imageRequests()].sort()).toEqual(all);
    await poll(() => app<string[]>(p, 'loadedSops()').then((sops) => sops.sort())).toEqual(all);
  });

  it('sends the series of the active cell to the DICOM node by C-STORE, every image once', async () => {
    const out = path.join(dir, 'stored');
    mkdirSync(out, { recursive: true });
    const storescp = net.start('storescp', ['-aet', 'STORE_SCP', '-od', out, String(storePort)]);
    peers.push(storescp);
    await net.waitForPort(storePort);
    const gw = await startGateway(net, files);
    peers.push(gw.gateway);
    program = await launchInside(net);
    const p = program;
    // The search goes to the gateway; the send goes to the DICOM node all the same.
    await usePacsPrefs(p, { source: 'gateway', gateway: gw.address, node: { aet: 'STORE_SCP', host: '127.0.0.1', port: storePort, retrieve: 'get' } });
    await searchHn(p, '12345');
    const newest = studyOf(files, 0);
    await poll(() => app<{ studies: string[] } | null>(p, 'pacs()').then((l) => l?.studies.length)).toBe(2);
    await openListed(p, newest);
    await poll(() => app(p, 'background()').then(async (b) => b === null && (await app<unknown[]>(p, 'studies()')).length === 2)).toBe(true);
    const [shown] = await app<string[]>(p, 'cells()');
    const series = files.filter((f) => f.series === shown);
    expect(series.length).toBeGreaterThan(4);
    expect(await p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
      await new Promise((r) => setTimeout(r, 50));
      [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent === 'ส่งทั้ง series ไป DICOM PACS').click();
      return true;`)).toBe(true);
    await poll(() => app<{ label: string } | null>(p, 'prompt()').then((q) => q?.label ?? '')).toMatch(new RegExp(`\\(${series.length} ภาพ\\) ไปที่ STORE_SCP \\(127\\.0\\.0\\.1:${storePort}\\)\\?$`));
    expect(await click(p, '.modal button', 'ส่ง')).toBe(true);
    await poll(() => app(p, 'status()')).toBe(`ส่ง ${series.length} ภาพไปที่ STORE_SCP แล้ว`);
    const stored = readdirSync(out).map((name) => describeFile(path.join(out, name)).sop);
    expect(stored.sort()).toEqual(series.map((f) => f.sop).sort());
  });

  it('Close All cancels what is queued', async () => {
    const gw = await startGateway(net, files, { hold: 0.2 });
    peers.push(gw.gateway);
    program = await launchInside(net);
    const p = program;
    await usePacsPrefs(p, { source: 'gateway', gateway: gw.address });
    await searchHn(p, '12345');
    const newest = studyOf(files, 0);
    await poll(() => app<{ studies: string[] } | null>(p, 'pacs()').then((l) => l?.studies.length)).toBe(2);
    await openListed(p, newest);
    await poll(() => app<{ key: string }[]>(p, 'studies()').then((s) => s.some((x) => x.key === newest))).toBe(true);
    expect(await p.eval(`const b = document.querySelector('button[title^="ปิดภาพทั้งหมด"]'); b?.click(); return !!b;`)).toBe(true);
    await poll(() => app<unknown[]>(p, 'studies()').then((s) => s.length)).toBe(0);
    await new Promise((r) => setTimeout(r, 1000));
    const after = gw.imageRequests().length;
    await new Promise((r) => setTimeout(r, 1500));
    expect(gw.imageRequests().length).toBe(after);
    expect(after).toBeLessThan(files.length);
    expect(await app(p, 'status()')).toBe('');
  });
});

describe('a deep link', () => {
  it('to a PACS that cannot be reached stops with the search error, not with a study missing from it', async () => {
    const unreachable = { aet: 'ORTHANC', host: '127.0.0.1', port: 4249, retrieve: 'get' };  // nothing listens there
    const first = await launchInside(net);
    await usePacsPrefs(first, { source: 'dicom', node: unreachable });
    void first.invoke('quit_app').catch(() => {});
    await first.waitExit();
    program = await launchInside(net, { dataHome: first.dataHome, args: [`velumix://hn/12345?study=${studyOf(files, 0)}`] });
    const p = program;
    await poll(() => app<{ error: string | null } | null>(p, 'pacs()').then((l) => l?.error ?? '')).toMatch(/^เชื่อมต่อ PACS ที่ 127\.0\.0\.1:4249 ไม่ได้/);
    expect(await app(p, 'hn()')).toBe('12345');
    await new Promise((r) => setTimeout(r, 500));
    expect(await app(p, 'status()')).toBe('');
  });
});

describe('DICOM node and receiver', () => {
  let orthanc: ChildProcess | undefined;
  const node = { aet: 'ORTHANC', host: '127.0.0.1', port: 4242 };

  it('is set up in the settings tab, answers C-ECHO, opens over C-GET and over C-MOVE with the receiver on', async () => {
    orthanc ??= await startOrthanc(net, dir, files);
    peers.push(orthanc);
    program = await launchInside(net);
    const p = program;
    expect(await click(p, '.statusbar button', 'Settings')).toBe(true);
    expect(await click(p, '.settings-tabs button', 'PACS')).toBe(true);
    await p.eval(`const set = (label, value) => {
        const row = [...document.querySelectorAll('.pacs-tab label')].find((l) => l.querySelector('.settings-label')?.firstChild?.textContent === label);
        const field = row.querySelector('input, select');
        const proto = field.tagName === 'SELECT' ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, value);
        field.dispatchEvent(new Event(field.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
      };
      set('ค้นหา HN จาก', 'dicom');
      set('AE title ของ PACS', ${JSON.stringify(node.aet)});
      const hosts = [...document.querySelectorAll('.pacs-tab input')].filter((i) => i.placeholder === 'เช่น 10.0.0.20');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(hosts[0], ${JSON.stringify(node.host)});
      hosts[0].dispatchEvent(new Event('input', { bubbles: true }));
      set('Port', '${node.port}');
      return true;`);
    expect(await click(p, '.pacs-tab button', 'ทดสอบการเชื่อมต่อ')).toBe(true);
    await poll(() => p.eval(`return document.querySelector('.echo-result').textContent;`)).toBe('เชื่อมต่อได้ (C-ECHO สำเร็จ)');
    await p.eval(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return true;`);

    // Over DICOM the HN is matched as the archive holds it: the study stored under 12345.
    await searchHn(p, '12345');
    const newest = studyOf(files, 1);
    await poll(() => app<{ studies: string[] } | null>(p, 'pacs()').then((l) => l?.studies)).toEqual([newest]);
    await openListed(p, newest);
    await poll(() => app<string[]>(p, 'images()').then((ids) => ids.some((id) => id?.startsWith('pacs:')))).toBe(true);
    await poll(() => app(p, 'background()')).toBeNull();

    // C-MOVE: the receiver starts for it; a fresh open of the same study comes through it.
    const prefs = await p.eval<Record<string, unknown>>(`return JSON.parse(localStorage.getItem('qmx.prefs'));`);
    await usePacsPrefs(p, { ...(prefs.pacs as object), node: { ...node, retrieve: 'move' } });
    await searchHn(p, '12345');
    await poll(() => app<{ studies: string[] } | null>(p, 'pacs()').then((l) => l?.studies.length)).toBe(1);
    await openListed(p, newest);
    await poll(() => app<string[]>(p, 'images()').then((ids) => ids.some((id) => id?.startsWith('pacs:')))).toBe(true);
    expect(await app(p, 'status()')).not.toMatch(/ตัวรับภาพ|เปิดจาก PACS ไม่ได้/);
  });

  it('Close All during a C-GET download says nothing: a cancelled load is no error', async () => {
    orthanc ??= await startOrthanc(net, dir, files);
    peers.push(orthanc);
    program = await launchInside(net);
    const p = program;
    await usePacsPrefs(p, { source: 'dicom', node: { ...node, retrieve: 'get' } });
    await searchHn(p, '12345');
    const study = studyOf(files, 1);
    await poll(() => app<{ studies: string[] } | null>(p, 'pacs()').then((l) => l?.studies)).toEqual([study]);
    // A slow network keeps the retrievals running when Close All comes.
    const restore = throttleLoopback(net, '1mbit');
    try {
      await openListed(p, study);
      await poll(() => app<string[]>(p, 'images()').then((ids) => ids.some((id) => id?.startsWith('pacs:')))).toBe(true);
      await poll(() => app(p, 'background()')).not.toBeNull();
      expect(await p.eval(`const b = document.querySelector('button[title^="ปิดภาพทั้งหมด"]'); b?.click(); return !!b;`)).toBe(true);
      const seen = new Set<string>();
      for (let i = 0; i < 120; i++) {
        seen.add(await app<string>(p, 'status()'));
        await new Promise((r) => setTimeout(r, 50));
      }
      expect([...seen]).toEqual(['']);
    } finally {
      restore();
    }
  });

  it('shows images pushed by storescu in both windows of the pair', async () => {
    program = await launchInside(net);
    const p = program;
    await usePacsPrefs(p, { receive: true, ownPort: receiverPort });
    await p.openWindow('second');
    await p.waitReady('second');
    await poll(() => p.eval('return !!window.__qmxApp;', 'second')).toBe(true);
    const pushed = files.filter((f) => f.study === studyOf(files, 1)).slice(0, 3);
    for (let i = 0; i < 50; i++) {
      try {
        net.run('storescu', ['-aec', 'VELUMIX', '127.0.0.1', String(receiverPort), ...pushed.map((f) => f.path)]);
        break;
      } catch (error) {
        if (i === 49) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    for (const label of ['main', 'second']) {
      await poll(() => app(p, 'status()', label)).toBe('ได้รับภาพ DICOM 3 ภาพ');
      await poll(() => app<{ key: string }[]>(p, 'studies()', label).then((s) => s.map((x) => x.key))).toEqual([studyOf(files, 1)]);
    }
  });
});

describe('names in the character set of the PACS', () => {
  const qrPort = 4243;

  /** dcmqrscp answering to QRSCP with the charset fixtures, each under its HN; it answers in the stored bytes. */
  async function startDcmqrscp(hns: Record<string, string>): Promise<void> {
    const qrDir = path.join(dir, 'qrscp');
    mkdirSync(path.join(qrDir, 'db'), { recursive: true });
    const config = path.join(qrDir, 'dcmqrscp.cfg');
    writeFileSync(config, `NetworkTCPPort = ${qrPort}\nMaxPDUSize = 16384\nMaxAssociations = 16\nHostTable BEGIN\nHostTable END\n` +
      `VendorTable BEGIN\nVendorTable END\nAETable BEGIN\nQRSCP ${path.join(qrDir, 'db')} RW (100, 1024mb) ANY\nAETable END\n`);
    peers.push(net.start('dcmqrscp', ['-c', config, '--fork']));
    await net.waitForPort(qrPort);
    const stored = Object.entries(hns).map(([name, hn]) => {
      const file = path.join(qrDir, name);
      copyFileSync(path.join(fixtureDir, 'charsets', name), file);
      net.run('dcmodify', ['-nb', '-m', `(0010,0020)=${hn}`, file]);
      return file;
    });
    net.run('storescu', ['-aec', 'QRSCP', '127.0.0.1', String(qrPort), ...stored]);
  }

  it('shows the Korean and the Japanese patient and their descriptions in the study bar', async () => {
    await startDcmqrscp({ 'ko-ir149.dcm': '700001', 'ja-ir87.dcm': '700002' });
    program = await launchInside(net);
    const p = program;
    await usePacsPrefs(p, { source: 'dicom', node: { aet: 'QRSCP', host: '127.0.0.1', port: qrPort, retrieve: 'get' } });
    const shown = () => p.eval<{ patient: string; rows: string[] }>(
      `return { patient: document.querySelector('.bar-patient .patient')?.textContent ?? '',
        rows: [...document.querySelectorAll('.pacs-row .description')].map((d) => d.textContent) };`,
    );
    for (const [hn, patient, description] of [
      ['700001', '김희중', '흉부 CT'],
      ['700002', 'やまだ そうた=山田 草太', '頭部 CT'],
    ]) {
      await searchHn(p, hn);
      await poll(shown).toEqual({ patient, rows: [description] });
    }
  });
});

describe('sending a subtraction (DSA) cell', () => {
  it("sends the run's own file, read from a local folder, and says it is the original", async () => {
    const out = path.join(dir, 'stored-dsa');
    mkdirSync(out, { recursive: true });
    const port = 11115;
    peers.push(net.start('storescp', ['-aet', 'STORE_SCP', '-od', out, String(port)]));
    await net.waitForPort(port);
    program = await launchInside(net);
    const p = program;
    await usePacsPrefs(p, { node: { aet: 'STORE_SCP', host: '127.0.0.1', port, retrieve: 'get' } });
    const run = path.join(fixtureDir, 'angio');
    await p.control.request({ op: 'dialog', answer: run });
    await p.eval(`document.querySelector('button[title="เปิดโฟลเดอร์ หรือแผ่น CD/USB"]').click(); return true;`);
    await openedAndStill(p);
    await poll(() => chooseMore(p, 'DSA (ลบภาพ mask)')).toBe(true);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c[0]?.endsWith('#dsa'))).toBe(true);

    expect(await p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
      await new Promise((r) => setTimeout(r, 50));
      [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent === 'ส่งทั้ง series ไป DICOM PACS').click();
      return true;`)).toBe(true);
    await poll(() => app<{ label: string } | null>(p, 'prompt()').then((q) => q?.label ?? '')).toMatch(
      new RegExp(`\\(1 ภาพ\\) ไปที่ STORE_SCP \\(127\\.0\\.0\\.1:${port}\\)\\? · เป็นไฟล์ต้นฉบับก่อนลบ mask$`),
    );
    expect(await click(p, '.modal button', 'ส่ง')).toBe(true);
    await poll(() => app(p, 'status()')).toBe('ส่ง 1 ภาพไปที่ STORE_SCP แล้ว · เป็นไฟล์ต้นฉบับก่อนลบ mask');
    const stored = readdirSync(out).map((name) => describeFile(path.join(out, name)).sop);
    expect(stored).toEqual([describeFile(path.join(run, 'xa-run.dcm')).sop]);
  });
});
