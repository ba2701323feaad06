import { describe, expect, it, vi } from 'vitest';
import type { ImageRecord, ReportRecord } from '../registry/records';
import { unnumbered } from '../registry/records';
import { isPacsCancelled } from './downloadQueue';
import { createPacsClient } from './pacsClient';
import type { NodeArgs, PacsClient, PacsSeriesList } from './pacsClient';
import { defaultPacsPrefs } from '../prefs/prefs';
import type { PacsPrefs } from '../prefs/prefs';
import { createPacsQueue, downloadFailedText, emptyStudyText, notOpenableText } from './pacsQueue';

/** What the fake PACS holds of each SOP: an image (frames, number), a report, a file that is neither, or a failure. */
type Held = { frames?: number; number?: number } | 'report' | 'junk' | 'fail';

function image(id: string, sop: string, frames: number, number: number): ImageRecord {
  return {
    sopUID: sop,
    imageIds: frames > 1 ? Array.from({ length: frames }, (_, k) => `${id}?frame=${k + 1}`) : [id],
    instanceNumber: number,
    studyUID: 'st',
    seriesUID: sop.split('.')[0],
  } as ImageRecord;
}

function fakePacs(list: PacsSeriesList, held: Record<string, Held>, node: NodeArgs | null = null, fetchMs = 0) {
  const fetched: { sop: string; node: NodeArgs | null }[] = [];
  const client: PacsClient = {
    dicomNode: () => node,
    searchStudies: async () => [],
    fetchSeries: async () => list,
    fetchInstance: async (ref) => {
      fetched.push({ sop: ref.sopUid, node: ref.node });
      if (fetchMs > 0) await new Promise((r) => setTimeout(r, fetchMs));
      if (held[ref.sopUid] === 'fail') throw 'PACS ตอบกลับผิดพลาด (HTTP 500)';
      return new TextEncoder().encode(ref.sopUid);
    },
  };
  const q = createPacsQueue({
    client,
    register: async (id, bytes) => {
      const sop = new TextDecoder().decode(bytes);
      const h = held[sop];
      if (typeof h !== 'object') return undefined;
      return image(id, sop, h.frames ?? 1, h.number ?? unnumbered);
    },
    readReport: (bytes) => (held[new TextDecoder().decode(bytes)] === 'report' ? ({ kind: 'report', sopUID: 'r' } as ReportRecord) : undefined),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
  });
  return { q, fetched };
}

const study = { studyUid: '1.2.3', date: '20240105' };

describe('loading a PACS study', () => {
  it('fetches the first file of each series; the other images are numbered placeholders', async () => {
    const { q, fetched } = fakePacs({ date: '', series: [{ seriesUid: 's1', sops: ['s1.a', 's1.b', 's1.c'] }, { seriesUid: 's2', sops: ['s2.a'] }] }, {
      's1.a': { number: 7 },
      's1.b': {},
      's1.c': {},
      's2.a': {},
    });
    const loaded = await q.loadPacsStudy(study, (sop) => sop !== 's1.b');
    expect(fetched.map((f) => f.sop).sort()).toEqual(['s1.a', 's2.a']);
    expect(loaded.instances.map((r) => [r.sopUID, r.imageIds, r.instanceNumber])).toEqual([
      ['s1.a', ['pacs:0'], 1],
      ['s1.c', ['pacs:1'], 2],
      ['s2.a', ['pacs:2'], 1],
    ]);
    expect(loaded.failedSeries).toBe(0);
  });

  it('a multi-frame or report series is fetched whole before the study opens', async () => {
    const { q, fetched } = fakePacs({ date: '', series: [{ seriesUid: 'm', sops: ['m.1', 'm.2'] }, { seriesUid: 'r', sops: ['r.1'] }] }, {
      'm.1': { frames: 3 },
      'm.2': { frames: 2 },
      'r.1': 'report',
    });
    const loaded = await q.loadPacsStudy(study, () => true);
    expect(fetched.map((f) => f.sop).sort()).toEqual(['m.1', 'm.2', 'r.1']);
    expect(loaded.instances.map((r) => r.imageIds.length)).toEqual([3, 2]);
    expect(loaded.reports).toHaveLength(1);
  });

  it.each([
    { name: 'every first download failing', list: { date: '', series: [{ seriesUid: 's', sops: ['x'] }] }, held: { x: 'fail' as Held }, text: downloadFailedText },
    { name: 'a file that is neither image nor report', list: { date: '', series: [{ seriesUid: 's', sops: ['x'] }] }, held: { x: 'junk' as Held }, text: downloadFailedText },
    { name: 'an empty series list', list: { date: '', series: [] }, held: {} as Record<string, Held>, text: emptyStudyText },
  ])('fails with its text for $name', async ({ list, held, text }) => {
    await expect(fakePacs(list, held).q.loadPacsStudy(study, () => true)).rejects.toThrow(text);
  });

  it('a series whose first file failed is counted and the rest still opens; a refused file says why', async () => {
    const { q } = fakePacs({ date: '', series: [{ seriesUid: 'a', sops: ['a.1'] }, { seriesUid: 'b', sops: ['b.1'] }] }, { 'a.1': 'fail', 'b.1': {} });
    expect((await q.loadPacsStudy(study, () => true)).failedSeries).toBe(1);
    const junk = fakePacs({ date: '', series: [{ seriesUid: 'j', sops: ['j.1'] }] }, { 'j.1': 'junk' }).q;
    await junk.loadPacsStudy(study, () => true).catch(() => {});
    await expect(junk.requestPacsImage('pacs:0', 0)).rejects.toThrow(notOpenableText);
  });

  it('close all during a load: the load ends cancelled', async () => {
    const { q } = fakePacs({ date: '', series: [{ seriesUid: 's', sops: ['s.1'] }] }, { 's.1': {} });
    const load = q.loadPacsStudy(study, () => true);
    q.resetPacsQueue();
    await expect(load).rejects.toSatisfy(isPacsCancelled);
  });

  it.each([
    { what: 'Close All', end: (q: ReturnType<typeof createPacsQueue>) => q.resetPacsQueue(), cancelled: true },
    { what: 'closing the study', end: (q: ReturnType<typeof createPacsQueue>) => q.dropPacsImages(['pacs:1']), cancelled: true },
    { what: 'nothing', end: () => {}, cancelled: false },
  ])('a transfer the native side fails after $what ends cancelled only then', async ({ end, cancelled }) => {
    const gates: (() => void)[] = [];
    const client: PacsClient = {
      dicomNode: () => null,
      searchStudies: async () => [],
      fetchSeries: async () => ({ date: '', series: [{ seriesUid: 's', sops: ['s.1', 's.2'] }] }),
      fetchInstance: async (ref) => {
        if (ref.sopUid === 's.1') return new TextEncoder().encode(ref.sopUid);
        await new Promise<void>((r) => gates.push(r));
        throw 'ปิดภาพไปแล้ว';  // the native answer once the window forgot its images
      },
    };
    const q = createPacsQueue({
      client,
      register: async (id, bytes) => image(id, new TextDecoder().decode(bytes), 1, 1),
      readReport: () => undefined,
      setTimer: (run, ms) => setTimeout(run, ms),
      clearTimer: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
    });
    await q.loadPacsStudy(study, () => true);
    const transfer = q.requestPacsImage('pacs:1', 4).catch((e: unknown) => e);
    await new Promise((r) => setTimeout(r, 0));
    end(q);
    gates.forEach((open) => open());
    const outcome = await transfer;
    expect(isPacsCancelled(outcome)).toBe(cancelled);
    if (!cancelled) expect(outcome).toBe('ปิดภาพไปแล้ว');
  });

  it('a study loaded through a DICOM node keeps using that node for its images', async () => {
    const node: NodeArgs = { aet: 'PACS', host: '127.0.0.1', port: 104, retrieve: 'get', ownAet: 'VELUMIX' };
    const { q, fetched } = fakePacs({ date: '', series: [{ seriesUid: 's', sops: ['s.1', 's.2'] }] }, { 's.1': {}, 's.2': {} }, node);
    await q.loadPacsStudy(study, () => true);
    await q.fetchInBackground(['pacs:1']);
    expect(fetched.map((f) => f.node)).toEqual([node, node]);
  });
});

describe('instance order after the background download', () => {
  const load = async (numbers: (number | undefined)[]) => {
    const sops = numbers.map((_, i) => `s.${i}`);
    const held = Object.fromEntries(numbers.map((n, i) => [`s.${i}`, { number: n }]));
    const { q } = fakePacs({ date: '', series: [{ seriesUid: 's', sops }] }, held);
    await q.loadPacsStudy(study, () => true);
    const ids = sops.map((_, i) => `pacs:${i}`);
    await q.fetchInBackground(ids.slice(1));
    return q.pacsInstanceOrder(ids);
  };

  it.each([
    { numbers: [3, 1, 2], order: ['pacs:1', 'pacs:2', 'pacs:0'] },
    { numbers: [1, 2, 3], order: null },
    { numbers: [2, 2, 1], order: null },
    { numbers: [1, undefined, 2], order: null },
    { numbers: [5], order: null },
  ])('numbers $numbers give $order', async ({ numbers, order }) => {
    expect(await load(numbers)).toEqual(order);
  });
});

describe('background progress', () => {
  it('reports while downloading and null once everything is in; failures are counted', async () => {
    const { q } = fakePacs({ date: '', series: [{ seriesUid: 's', sops: ['s.0', 's.1', 's.2'] }] }, { 's.0': {}, 's.1': {}, 's.2': 'fail' });
    const seen: unknown[] = [];
    q.onBackgroundProgress((p) => seen.push(p));
    await q.loadPacsStudy(study, () => true);
    expect(await q.fetchInBackground(['pacs:1', 'pacs:2'])).toBe(1);
    await new Promise((r) => setTimeout(r, 200));
    expect(seen.at(-1)).toBeNull();
  });

  it('reports at most ten times a second, not once a file, while files keep arriving, counting up, and null once the last is in', async () => {
    vi.useFakeTimers();
    try {
      // 241 files, each taking 50 ms, five at a time in the background: about 2.4 s of arrivals
      const sops = Array.from({ length: 241 }, (_, k) => `s.${k}`);
      const { q } = fakePacs({ date: '', series: [{ seriesUid: 's', sops }] }, Object.fromEntries(sops.map((sop) => [sop, {}])), null, 50);
      const loading = q.loadPacsStudy(study, () => true);
      await vi.advanceTimersByTimeAsync(50);
      await loading;
      const seen: ({ done: number; total: number } | null)[] = [];
      q.onBackgroundProgress((p) => seen.push(p && { done: p.done, total: p.total }));
      const background = q.fetchInBackground(sops.slice(1).map((_, k) => `pacs:${k + 1}`));
      await vi.advanceTimersByTimeAsync(2000);
      const during = seen.length;
      expect(during).toBeGreaterThanOrEqual(4);
      expect(during).toBeLessThanOrEqual(20);
      const last = seen.at(-1)!;
      expect(last.done).toBeGreaterThan(150);
      await vi.advanceTimersByTimeAsync(500);
      await background;
      expect(seen.at(-1)).toBeNull();
      const counts = seen.filter((p) => p !== null).map((p) => p!.done);
      expect(counts).toEqual([...counts].sort((a, b) => a - b));
      expect(seen.slice(0, -1).every((p) => p?.total === 240)).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('tells when the background download has ended, and on Close All; nothing to wait for at rest or for local images', async () => {
    const { q } = fakePacs({ date: '', series: [{ seriesUid: 's', sops: ['s.0', 's.1', 's.2'] }] }, { 's.0': {}, 's.1': {}, 's.2': {} });
    await q.loadPacsStudy(study, () => true);
    expect(q.downloadsEnded(['pacs:0', 'pacs:1'])).toBeUndefined();
    const ended: string[] = [];
    const background = q.fetchInBackground(['pacs:1', 'pacs:2']);
    expect(q.downloadsEnded(['local:1', 'local:2'])).toBeUndefined();
    void q.downloadsEnded(['pacs:0', 'pacs:1'])!.then(() => ended.push('first'));
    await background;
    await Promise.resolve();
    expect(ended).toEqual(['first']);
    expect(q.downloadsEnded(['pacs:1'])).toBeUndefined();

    // Close All during a download ends the wait too
    const { q: closing } = fakePacs({ date: '', series: [{ seriesUid: 's', sops: ['s.0', 's.1'] }] }, { 's.0': {}, 's.1': {} });
    await closing.loadPacsStudy(study, () => true);
    void closing.fetchInBackground(['pacs:1']).catch(() => {});
    const waiting = closing.downloadsEnded(['pacs:1'])!;
    closing.resetPacsQueue();
    await expect(waiting).resolves.toBeUndefined();
  });
});

describe('PACS client', () => {
  const prefs = (patch: Partial<PacsPrefs>): PacsPrefs => ({ ...defaultPacsPrefs, gateway: '10.1.1.1', ...patch });
  const client = (p: PacsPrefs, shell = true) => {
    const calls: [string, Record<string, unknown>][] = [];
    const c = createPacsClient(async (command, args) => void calls.push([command, args]), shell, () => p);
    return { c, calls };
  };

  it('outside the program every operation fails with the shell-only text', async () => {
    const { c } = client(prefs({}), false);
    for (const run of [() => c.searchStudies('1'), () => c.fetchSeries('1.2'), () => c.fetchInstance({ studyUid: '1', seriesUid: '2', sopUid: '3', date: '', node: null })]) {
      await expect(run()).rejects.toThrow('PACS ใช้ได้ในแอปเท่านั้น');
    }
  });

  it.each([
    { name: 'gateway source', p: { source: 'gateway' as const, node: { aet: 'PACS', host: 'h', port: 104, retrieve: 'get' as const } }, command: 'pacs_studies' },
    { name: 'dicom source without a host', p: { source: 'dicom' as const, node: { aet: 'PACS', host: '', port: 104, retrieve: 'get' as const } }, command: 'pacs_studies' },
    { name: 'dicom source with a node', p: { source: 'dicom' as const, node: { aet: 'PACS', host: 'h', port: 11112, retrieve: 'move' as const } }, command: 'dimse_studies' },
  ])('searches through $command for the $name', async ({ p, command }) => {
    const { c, calls } = client(prefs(p));
    await c.searchStudies('12345');
    expect(calls[0][0]).toBe(command);
    if (command === 'dimse_studies') expect(calls[0][1].node).toEqual({ aet: 'PACS', host: 'h', port: 11112, retrieve: 'move', ownAet: 'VELUMIX' });
    else expect(calls[0][1]).toEqual({ gateway: '10.1.1.1', hn: '12345' });
  });
});
