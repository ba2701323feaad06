import { afterEach, describe, expect, it } from 'vitest';
import type { OpenOptions } from './pacsOpen';
import type { PacsStudy } from '../app/state/appState';
import { registerDicom } from '../registry/admit';
import { clearImages, hasOriginal } from '../registry/fileRegistry';
import { readReport } from '../reports/readReport';
import { fixture } from '../testing/fixtures';
import { fixturePacs } from '../testing/fixturePacs';
import { makeWindow } from '../testing/appHarness';
import { createPacsQueue } from './pacsQueue';
import { pacsOpenFlow } from './pacsOpen';
import { pacsSearchFlow } from './pacsSearch';
import { receivingFlow } from './receiving';
import { defaultPacsPrefs } from '../prefs/prefs';

afterEach(() => clearImages());

const settle = async (until: () => boolean, rounds = 400) => {
  for (let i = 0; i < rounds && !until(); i++) await new Promise((r) => setTimeout(r, 5));
};

/** A window with the PACS flows over a fixture PACS and the real download queue. */
function pacsWindow(folders: string[], layout: [number, number] = [1, 2]) {
  const pacs = fixturePacs(folders);
  const queue = createPacsQueue({
    client: pacs.client,
    register: (id, bytes) => registerDicom(id, bytes),
    readReport,
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
  });
  let open: ReturnType<typeof pacsOpenFlow> | undefined;
  const w = makeWindow({
    layout,
    seams: {
      resetPacsQueue: queue.resetPacsQueue,
      dropPacsImages: queue.dropPacsImages,
      setShownOrder: queue.setShownOrder,
      openPacsStudy: (item: PacsStudy, options: OpenOptions) => open!.openPacsStudy(item, options),
      searchHn: (hn: string) => search.searchHn(hn),
    },
  });
  open = pacsOpenFlow(w.ctx, queue);
  const search = pacsSearchFlow(w.ctx, pacs.client);
  return { ...w, pacs, queue, open, search };
}

describe('HN search', () => {
  it('shows a loading list for the padded HN, then the answer, and tells the paired window', async () => {
    const w = pacsWindow(['studies/ct-2024', 'studies/ct-2022']);
    w.store.set({ sidebarOpen: false });
    const done = w.search.searchHn('12345');
    expect(w.state().pacsList).toEqual({ hn: '000012345', loading: true, studies: [] });
    expect(w.state().sidebarOpen).toBe(true);
    await done;
    expect(w.state().pacsList?.studies.map((s) => s.date)).toEqual(['20240110', '20220105']);
    expect(w.sent.at(-1)).toMatchObject({ type: 'pacs', pacs: { hn: '000012345' } });
    expect(w.counted).toContain('search.lt1');
  });

  it('drops the answer of a search that a newer one replaced, counting both times', async () => {
    const w = pacsWindow(['studies/ct-2024']);
    let release!: () => void;
    const slow = new Promise<void>((r) => (release = r));
    const search = pacsSearchFlow(w.ctx, {
      searchStudies: async (hn) => {
        if (hn === '1') await slow;
        return hn === '1' ? [{ studyUid: '1.1' }] : [{ studyUid: '2.2' }];
      },
    });
    const first = search.searchHn('1');
    await search.searchHn('2');
    release();
    await first;
    expect(w.state().pacsList).toMatchObject({ hn: '000000002', studies: [{ studyUid: '2.2' }] });
    expect(w.counted.filter((k) => k.startsWith('search.'))).toHaveLength(2);
  });

  it('shows a failure in the list, counts it and tells nobody; an empty answer closes nothing', async () => {
    const w = pacsWindow(['studies/ct-2024']);
    await pacsSearchFlow(w.ctx, { searchStudies: async () => Promise.reject('PACS ไม่ตอบ') }).searchHn('7');
    expect(w.state().pacsList).toEqual({ hn: '000000007', loading: false, studies: [], error: 'PACS ไม่ตอบ' });
    expect(w.counted).toContain('fail.pacs-search');
    await pacsSearchFlow(w.ctx, { searchStudies: async () => [] }).searchHn('8');
    expect(w.sent.filter((m) => m.type === 'pacs')).toEqual([]);
  });
});

describe('a deep link', () => {
  const notListed = 'ไม่พบการตรวจที่ลิงก์ระบุใน PACS · เลือกจากรายการแทน';
  it.each([
    { what: 'a listed study opens it', study: 'listed', reachable: true, opened: true, status: '' },
    { what: 'a study not in the list says so', study: '9.9.9', reachable: true, opened: false, status: notListed },
    { what: 'a failed search stops with its own error', study: 'listed', reachable: false, opened: false, status: '' },
  ])('$what', async ({ study, reachable, opened, status }) => {
    const w = pacsWindow(['studies/mr-2023']);
    if (!reachable) w.pacs.client.searchStudies = async () => Promise.reject('เชื่อมต่อ PACS ที่ 10.0.0.9:104 ไม่ได้ (connection refused)');
    const uid = study === 'listed' ? w.pacs.studies[0].studyUid : study;
    await w.ctx.commands.openDeepLink({ hn: '0042', study: uid });
    await settle(() => w.state().openingKeys.size === 0);
    expect(w.state().hn).toBe('42');
    expect(w.state().studies.some((s) => s.key === uid)).toBe(opened);
    expect(w.state().statusText).toBe(status);
    if (!reachable) expect(w.state().pacsList?.error).toBe('เชื่อมต่อ PACS ที่ 10.0.0.9:104 ไม่ได้ (connection refused)');
  });
});

describe('opening a PACS study', () => {
  it.each([
    { layout: [2, 3] as [number, number], where: '', priorRow: 1 },
    { layout: [1, 2] as [number, number], where: ' · อยู่ในแถบบน (กด 1×2 เพื่อดูคู่กัน)', priorRow: null },
  ])('opens the study at its first images and its prior beside it ($layout)', async ({ layout, where, priorRow }) => {
    const w = pacsWindow(['studies/ct-2024', 'studies/ct-2022'], layout);
    await w.search.searchHn('12345');
    const [current, prior] = w.state().pacsList!.studies;
    const firstSops = new Set((await w.pacs.client.fetchSeries(current.studyUid)).series.map((s) => s.sops[0]));
    w.pacs.fetched.length = 0;
    await w.open.openPacsStudy(current);
    expect(new Set(w.pacs.fetched.slice(0, firstSops.size))).toEqual(firstSops);
    await settle(() => w.state().studies.length === 2 && !w.state().openingKeys.size);
    expect(w.state().studies.map((s) => s.date)).toEqual(['20240110', '20220105']);
    expect(w.counted).toEqual(expect.arrayContaining(['load-start.pacs', 'use.prior', `exam ${current.studyUid}`]));
    expect(w.state().statusText).toBe(`โหลดผลเก่า 05/01/2022 มาเทียบแล้ว${where}`);
    const priorSeries = new Set(w.state().studies[1].series.map((s) => s.key));
    const priorCells = w.state().cells.flatMap((c, i) => (c && priorSeries.has(c.key) ? [Math.floor(i / layout[1])] : []));
    expect(priorCells.length > 0 ? priorCells[0] : null).toBe(priorRow);
    expect(w.pacs.fetched).toHaveLength(w.pacs.files.length);
    expect(w.sent.find((m) => m.type === 'open-pacs')).toMatchObject({ item: { studyUid: current.studyUid } });
    expect(prior.date).toBe('20220105');
  });

  it('a second open while the first loads says so; an open of a shown study only places it', async () => {
    const w = pacsWindow(['studies/mr-2023']);
    await w.search.searchHn('1');
    const [item] = w.state().pacsList!.studies;
    const first = w.open.openPacsStudy(item);
    await w.open.openPacsStudy(item);
    expect(w.state().statusText).toBe('กำลังโหลดการตรวจนี้อยู่ รอสักครู่');
    await first;
    const fetched = w.pacs.fetched.length;
    await w.open.openPacsStudy(item, { cell: 1 });
    expect(w.pacs.fetched).toHaveLength(fetched);
    expect(w.state().active).toBe(1);
  });

  it('close all while a study loads: the load ends silently and leaves nothing', async () => {
    const w = pacsWindow(['studies/mr-2023']);
    await w.search.searchHn('1');
    const load = w.open.openPacsStudy(w.state().pacsList!.studies[0]);
    w.ctx.patients.closeAll(true);
    await load;
    expect(w.state().studies).toEqual([]);
    expect(w.store.held.imagesBySop.size).toBe(0);
    expect(w.state().statusText).toBe('');
    expect(w.counted).not.toContain('fail.pacs-open');
  });

  it('fills in every image the load made, also those whose files name another study', async () => {
    const w = pacsWindow(['studies/ct-2024', 'studies/ct-2022']);
    await w.search.searchHn('12345');
    const [current, prior] = w.state().pacsList!.studies;
    // A PACS that lists the prior's series under the current study, as after a merge of the two.
    const own = w.pacs.client.fetchSeries;
    const merged = (await own(prior.studyUid)).series;
    w.pacs.client.fetchSeries = async (uid) => {
      const list = await own(uid);
      return uid === current.studyUid ? { ...list, series: [...list.series, ...merged] } : list;
    };
    w.store.set({ autoPrior: false });
    await w.open.openPacsStudy(current);
    expect(w.state().studies.map((s) => s.key)).toEqual([current.studyUid, prior.studyUid]);
    expect([...w.pacs.fetched].sort()).toEqual(w.pacs.files.map((f) => f.sop).sort());
    const held = [...w.store.held.imagesBySop.values()];
    expect(held.filter((r) => r.studyUID === prior.studyUid)).toHaveLength(merged.flatMap((s) => s.sops).length);
    expect(held.every((r) => hasOriginal(r.imageIds[0]))).toBe(true);
    expect(w.queue.queue.active().all).toBe(0);
  });

  it('a failing series is reported and what arrived is shown', async () => {
    const w = pacsWindow(['studies/ct-2022']);
    await w.search.searchHn('1');
    const item = w.state().pacsList!.studies[0];
    const list = await w.pacs.client.fetchSeries(item.studyUid);
    w.store.set({ autoPrior: false });
    if (list.series.length > 1) w.pacs.failing.add(list.series[1].sops[0]);
    else w.pacs.failing.add(list.series[0].sops[1]);
    await w.open.openPacsStudy(item);
    expect(w.state().statusText).toMatch(/^โหลดจาก PACS ไม่สำเร็จ 1 (series|ภาพ \(ลองเปิดใหม่ได้\))$/);
    expect(w.state().cells[0]).not.toBeNull();
  });
});

describe('receiving pushed images', () => {
  const files = ['studies/mr-2023/1-001.dcm', 'studies/mr-2023/1-002.dcm', 'studies/mr-2023/1-003.dcm'];

  function receiver() {
    const w = makeWindow();
    const listened: unknown[] = [];
    w.deps.invoke = async (command, args) => {
      if (command === 'dimse_listen') return void listened.push(args);
      if (command === 'dimse_take_received') return ['s0', 's1', 's2', 'gone'];
      if (command === 'dimse_received') {
        const sop = String(args?.sopUid);
        if (sop === 'gone') throw 'ภาพนี้ไม่อยู่ในหน่วยความจำแล้ว';
        return fixture(files[Number(sop.slice(1))]);
      }
      return null;
    };
    const prefs = { ...defaultPacsPrefs, ownPort: 11113, receive: true };
    return { w, listened, flow: receivingFlow(w.ctx, () => prefs) };
  }

  it('takes what waits, shows it, and tells the partner the same UIDs', async () => {
    const { w, flow } = receiver();
    const told: string[][] = [];
    await flow.onReceived(w.ctx.open.ingestBuffers, (sops) => told.push(sops));
    expect(w.state().statusText).toBe('ได้รับภาพ DICOM 3 ภาพ');
    expect(w.state().studies).toHaveLength(1);
    expect(told).toEqual([['s0', 's1', 's2', 'gone']]);
    expect(w.counted).toContain('open.received');
  });

  it('a later successful start of the receiver clears its error', async () => {
    const { w, flow, listened } = receiver();
    w.ctx.status.showStatus('ตัวรับภาพ DICOM: เปิดตัวรับภาพที่ port 11112 ไม่ได้: มีโปรแกรมอื่นใช้ port นี้อยู่');
    await flow.syncReceiver();
    expect(listened).toEqual([{ ownAet: 'VELUMIX', port: 11113, on: true }]);
    expect(w.state().statusText).toBe('');
  });
});
