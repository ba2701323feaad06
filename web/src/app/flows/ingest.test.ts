import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearImages } from '../../registry/fileRegistry';
import { fixture, fixtureDir } from '../../testing/fixtures';

const fixtureAt = (path: string) => fixture(path.slice(fixtureDir.length + 1));
import { fixturePaths, fixtureScan, folder, makeWindow } from '../../testing/appHarness';
import type { ScanResult } from '../../files/fileIntake';
import { sameSeriesGrown } from '../../cell/ViewportCell';
import type { CellEntry } from '../state/appState';
import { summaryText } from './ingest';

afterEach(() => clearImages());

const ct2022 = folder('studies/ct-2022');

describe('summary of a batch', () => {
  // Fixture sets as the folder scan and the native reads would give them.
  const cases: Array<{ name: string; first?: string[]; paths: string[]; scan?: Partial<ScanResult>; io?: 'refuse-one' | 'bad-archive'; text: string }> = [
    { name: 'new images', paths: [ct2022], text: '' },
    { name: 'the same folder again', first: [ct2022], paths: [ct2022], text: 'ไม่พบภาพ DICOM ใหม่ · ข้าม 18 ภาพที่เปิดอยู่แล้ว' },
    {
      name: 'files that are no images beside new ones',
      paths: [folder('broken/short.bin'), folder('broken/dicm-elsewhere.bin'), folder('reports/not-a-report.dcm'), folder('studies/dx-2023/chest.dcm')],
      text: 'ข้าม 3 ไฟล์ที่ไม่ใช่ภาพ',
    },
    { name: 'a report and an image', paths: [folder('reports/pdf.dcm'), folder('studies/cr-2024/chest.dcm')], text: 'มีคนไข้อีก 1 คน (เปิดทีละคน): เลือกได้ที่มุมซ้ายบนของแถบ' },
    { name: 'an unreadable file', paths: [folder('studies/dx-2023/chest.dcm'), '/nowhere/gone.dcm'], io: 'refuse-one', text: 'อ่านไม่ได้ 1 ไฟล์' },
    {
      name: 'images cut short, beside a file that cannot be read',
      paths: [folder('studies/dx-2023/chest.dcm'), folder('toolkit/pixel-data-cut-short.dcm'), folder('broken/truncated-copy.dcm'), '/nowhere/gone.dcm'],
      io: 'refuse-one',
      text: 'อ่านไม่ได้ 3 ไฟล์',
    },
    {
      name: 'a truncated scan with nothing new',
      first: [folder('studies/dx-2023/chest.dcm')],
      paths: [folder('studies/dx-2023/chest.dcm')],
      scan: { truncated: true },
      text: 'โฟลเดอร์ใหญ่เกินไป ค้นหาไม่ครบ: ลองเลือกโฟลเดอร์ที่เจาะจงกว่านี้ · ไม่พบภาพ DICOM ใหม่ · ข้าม 1 ภาพที่เปิดอยู่แล้ว',
    },
    {
      name: 'an archive that is no archive',
      paths: [folder('studies/dx-2023/chest.dcm')],
      scan: { archives: ['/media/cd/fake.rar'] },
      io: 'bad-archive',
      text: 'อ่านไม่ได้ 1 ไฟล์ · ไฟล์เสียหรือไม่ใช่ RAR: Bad archive',
    },
    { name: 'a duplicate inside one batch', paths: [folder('studies/dx-2023/chest.dcm'), folder('studies/dx-2023/chest.dcm')], text: 'ข้าม 1 ภาพที่เปิดอยู่แล้ว' },
  ];

  it.each(cases)('$name', async ({ first, paths, scan, io, text }) => {
    let opens = 0;
    const w = makeWindow({
      scan: async (list) => ({ ...(await fixtureScan(list)), ...(++opens === (first ? 2 : 1) ? scan : {}) }),
      io: {
        ...(io === 'refuse-one'
          ? { readFile: async (p: string) => (p.startsWith('/nowhere') ? Promise.reject('forbidden path: /nowhere/gone.dcm') : fixtureAt(p)) }
          : {}),
        ...(io === 'bad-archive' ? { archiveOpen: () => Promise.reject('ไฟล์เสียหรือไม่ใช่ RAR: Bad archive') } : {}),
      },
    });
    if (first) await w.ctx.open.openPaths(first);
    await w.ctx.open.openPaths(paths);
    expect(w.state().statusText).toBe(text);
    expect(w.state().reading).toBeNull();
  });

  it('puts the findings in their order', () => {
    expect(
      summaryText({
        gone: true,
        otherPatients: 2,
        received: false,
        truncated: true,
        nothingNew: true,
        duplicates: 3,
        nonImages: 4,
        failed: 5,
        problems: ['p1', 'p2'],
        restored: 6,
      }),
    ).toBe(
      'ปิดภาพของคนไข้คนก่อนแล้ว · มีคนไข้อีก 2 คน (เปิดทีละคน): เลือกได้ที่มุมซ้ายบนของแถบ · โฟลเดอร์ใหญ่เกินไป ค้นหาไม่ครบ: ลองเลือกโฟลเดอร์ที่เจาะจงกว่านี้ · ไม่พบภาพ DICOM ใหม่ · ข้าม 3 ภาพที่เปิดอยู่แล้ว · ข้าม 4 ไฟล์ที่ไม่ใช่ภาพ · อ่านไม่ได้ 5 ไฟล์ · p1 · p2 · มีเส้นวัดที่บันทึกไว้ 6 เส้น',
    );
  });
});

describe('the first images of a batch, shown while it is still read', () => {
  /**
   * A window that notes what its cells show whenever the reader asks for the
   * next file, and the questions it asks; without the early view it never
   * finds a single patient before the batch ends.
   */
  function watchedWindow(earlyView = true) {
    const seen = { whileReading: [] as string[], questions: [] as string[] };
    const w = makeWindow({
      io: {
        readFile: async (p: string) => {
          seen.whileReading.push(w.cellKeys().join());
          return fixtureAt(p);
        },
      },
    });
    if (!earlyView) w.ctx.patients = { ...w.ctx.patients, patientGroups: () => [] };
    w.store.subscribe(() => {
      const prompt = w.state().prompt;
      if (prompt && !seen.questions.includes(prompt.label)) seen.questions.push(prompt.label);
    });
    const shownEarly = () => seen.whileReading.some((cells) => cells !== ',');
    return { w, seen, shownEarly };
  }

  const examsCounted = (w: ReturnType<typeof makeWindow>) => w.counted.filter((c) => c.startsWith('exam '));

  it.each([
    ['one study', [ct2022], ''],
    [
      'a batch whose second half holds other patients',
      [...fixturePaths('studies/ct-2022'), folder('thai/utf8.dcm'), folder('thai/iso-ir-166.dcm')],
      'มีคนไข้อีก 2 คน (เปิดทีละคน): เลือกได้ที่มุมซ้ายบนของแถบ',
    ],
  ])('%s: shown early in an empty window, then the same questions, texts and placement as without', async (_, paths, text) => {
    const without = watchedWindow(false);
    await without.w.ctx.open.openPaths(paths);
    const early = watchedWindow();
    await early.w.ctx.open.openPaths(paths);
    expect([without.shownEarly(), early.shownEarly()]).toEqual([false, true]);
    expect(early.seen.questions).toEqual(without.seen.questions);
    expect(early.w.state().statusText).toBe(text);
    expect(without.w.state().statusText).toBe(text);
    expect(early.w.cellKeys()).toEqual(without.w.cellKeys());
    expect([early.w.state().active, early.w.state().others.length]).toEqual([without.w.state().active, without.w.state().others.length]);
    expect(examsCounted(early.w)).toEqual(examsCounted(without.w));
  });

  describe('the end of the batch over the early view', () => {
    /** Cell 0's entries from the first one shown on, and the viewports whose drawing was cancelled. */
    function cellWatched(order: (paths: string[]) => string[]) {
      const cancelled: unknown[] = [];
      const w = makeWindow({ seams: { cancelDrawing: (viewport) => void cancelled.push(viewport) } });
      const drawing = { cell: 0, note: 'a line being drawn, the window changed' };
      const entries: Array<CellEntry> = [];
      w.store.subscribe(() => {
        const entry = w.state().cells[0] ?? null;
        if ((entries.length > 0 || entry) && entries.at(-1) !== entry) entries.push(entry);
        if (entry) w.store.held.viewports.set(0, drawing);
      });
      const open = () => w.ctx.open.openPaths(order(fixturePaths('studies/ct-2022')));
      return { w, entries, cancelled, drawing, open };
    }

    it('keeps the cell when the batch places the series the cell shows: it grows in place, the drawing goes on', async () => {
      const { w, entries, cancelled, open } = cellWatched((paths) => paths);
      await open();
      expect(entries.length).toBeGreaterThan(1);
      expect(entries.every((entry, i) => entry !== null && (i === 0 || sameSeriesGrown(entries[i - 1]!, entry)))).toBe(true);
      expect(entries.at(-1)!.imageIds.length).toBeGreaterThan(entries[0]!.imageIds.length);
      expect(w.cellKeys()[0]).toBe(entries[0]!.key);
      expect(cancelled).toEqual([]);
    });

    it('puts the window back first when the batch places another series there', async () => {
      const { w, entries, cancelled, drawing, open } = cellWatched((paths) => [...paths].reverse());
      await open();
      const first = entries[0]!.key;
      expect(w.cellKeys()[0]).not.toBe(first);
      expect(entries.map((e) => e?.key ?? null)).toEqual([first, null, w.cellKeys()[0]]);
      expect(cancelled).toContain(drawing);
    });
  });

  it('an archive past the budget is told while it unpacks, and stays told over the early view', async () => {
    const images = fixturePaths('studies/ct-2022').slice(0, 3);
    const message = 'big.tgz ใหญ่เกินไป: ข้อมูลข้างในเกิน 512 MB';
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const w = makeWindow({
      scan: async () => ({ files: [], archives: ['/p/big.tgz'], truncated: false }),
      io: {
        // the fourth entry does not fit: told as the unpacking meets it, before the listing
        archiveOpen: async (_path, _password, _listed, _limit, onOverLimit) => {
          onOverLimit?.(3);
          await held;
          return { files: [...images.map((_p, i): [number, string] => [i, `${i}.dcm`]), [3, 'big.dcm']], truncated: false, overLimit: [3] };
        },
        archiveEntry: async (_path, index) => fixtureAt(images[index]),
      },
    });
    // the reading's last report, with the early view showing
    let lastReport = '';
    w.store.subscribe(() => {
      const { reading, statusText, cells } = w.state();
      if (!lastReport && reading && reading.total > 1 && reading.done === reading.total) lastReport = `${statusText} | ${cells[0] !== null}`;
    });
    const opening = w.ctx.open.openPaths(['/p']);
    await vi.waitFor(() => expect(w.state().statusText).toBe(message));
    expect(w.state().reading).toEqual({ done: 0, total: 1, unpacking: 'big.tgz' });
    release();
    await opening;
    expect(lastReport).toBe(`${message} | true`);
    expect(w.state().statusText).toBe(`อ่านไม่ได้ 1 ไฟล์ · ${message}`);
  });

  it('starts loading the image each cell of the early view opens at, once, and nothing for a later batch', async () => {
    const { w } = watchedWindow();
    let placedEarly: string[] = [];
    const stop = w.store.subscribe(() => {
      if (placedEarly.length === 0 && w.state().reading !== null && w.cellKeys().some((key) => key !== null)) {
        placedEarly = w.state().cells.flatMap((series) => (series ? [series.imageIds[series.start ?? 0]] : []));
      }
    });
    await w.ctx.open.openPaths([ct2022]);
    stop();
    expect(placedEarly).toHaveLength(1);
    expect(w.imageLoads).toEqual(placedEarly);
    // a window that shows a patient shows nothing early
    const batch = w.ctx.open.openPaths([folder('thai/utf8.dcm')]);
    await w.answer('close');
    await batch;
    expect(w.imageLoads).toEqual(placedEarly);
  });

  it('registers the rest of the batch only once the early view has drawn its first picture', async () => {
    const w = makeWindow();
    const admit = w.ctx.deps.admit;
    let started = 0;
    w.ctx.deps.admit = (...args) => {
      started += 1;
      return admit(...args);
    };
    w.ctx.deps.sleep = () => new Promise(() => {}); // no wait runs out here
    const ticks = async (n: number) => {
      for (let i = 0; i < n; i++) await new Promise((resolve) => setTimeout(resolve, 0));
    };
    const batch = w.ctx.open.openPaths([ct2022]);
    for (let i = 0; i < 500 && w.cellKeys().every((key) => key === null); i++) await ticks(1);
    const whenShown = started;
    await ticks(20);
    // the reads already under way finish; no new one is registered
    expect(started).toBeLessThanOrEqual(whenShown + 3);
    expect(w.state().reading).not.toBeNull();
    w.store.set({ cellImages: ['qmx:0', null] });
    await batch;
    expect(started).toBe(18);
    expect(w.state().reading).toBeNull();
  });

  it('a window that already shows a patient asks first, and shows nothing of the new one early', async () => {
    const { w, seen } = watchedWindow();
    await w.ctx.open.openPaths([ct2022]);
    const shownBefore = w.cellKeys().join();
    seen.whileReading.length = 0;
    const batch = w.ctx.open.openPaths([folder('thai/utf8.dcm')]);
    const prompt = await w.answer('close');
    await batch;
    expect(prompt.label).toContain('ไฟล์ที่เปิดเป็นของคนไข้อีกคน');
    expect(seen.whileReading).toEqual([shownBefore]);
    expect(w.state().studies.map((s) => s.patientId)).toEqual(['HN003']);
  });
});
