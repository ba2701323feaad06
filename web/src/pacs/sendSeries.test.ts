import { describe, expect, it } from 'vitest';
import { filesOfImages, originalOfDsaText } from '../dsa/ids';
import { makeWindow } from '../testing/appHarness';
import type { NodeArgs } from './pacsClient';
import { noNodeText, sendsAtOnce, sendSeriesToPacs, stillLoadingText } from './sendSeries';
import type { SendDeps } from './sendSeries';

const node: NodeArgs = { aet: 'PACS_MAIN', host: '10.0.0.20', port: 104, retrieve: 'get', ownAet: 'VELUMIX' };

function sending(imageIds: string[], deps: Partial<SendDeps> = {}) {
  const w = makeWindow();
  const series = { key: 's', number: 3, description: '', modality: 'CT', thickness: 1, imageIds };
  w.store.set({ cells: [series, null], active: 0 });
  w.store.held.viewports.set(0, { getImageIds: () => imageIds });
  const sent: string[] = [];
  const statuses: string[] = [];
  w.store.subscribe(() => {
    if (statuses.at(-1) !== w.state().statusText) statuses.push(w.state().statusText);
  });
  const run = sendSeriesToPacs(w.ctx, {
    sendNode: () => node,
    hasOriginal: () => true,
    originalBytes: (id) => new TextEncoder().encode(id),
    send: async (bytes) => void sent.push(new TextDecoder().decode(bytes)),
    ...deps,
  });
  return { w, run, sent, statuses };
}

describe('sending a series to the DICOM node', () => {
  it('asks first, sends every file once, four at a time, and counts what failed with the earliest file\'s failure', async () => {
    const ids = Array.from({ length: 30 }, (_, i) => `qmx:${i}`);
    const tried: string[] = [];
    let inFlight = 0;
    let most = 0;
    const s = sending(ids, {
      send: async (bytes) => {
        const id = new TextDecoder().decode(bytes);
        tried.push(id);
        most = Math.max(most, ++inFlight);
        // Answers come back out of order: the failure of file 4 arrives after the one of file 9.
        await new Promise((r) => setTimeout(r, id === 'qmx:4' ? 20 : Number(id.slice(4)) % 3));
        inFlight -= 1;
        if (id === 'qmx:4') throw 'PACS ตอบ C-STORE ด้วยสถานะ 0xA700';
        if (id === 'qmx:9') throw 'เชื่อมต่อ PACS ไม่ได้';
        s.sent.push(id);
      },
    });
    const prompt = await s.w.answer('');
    expect(prompt.label).toBe('ส่ง "Series 3" (30 ภาพ) ไปที่ PACS_MAIN (10.0.0.20:104)?');
    await s.run;
    expect(tried).toEqual(ids);
    expect(s.sent).toHaveLength(28);
    expect(most).toBe(sendsAtOnce);
    expect(s.statuses).toContain('กำลังส่งไป PACS_MAIN: 30/30');
    expect(s.w.state().statusText).toBe('ส่งไม่สำเร็จ 2 จาก 30 ภาพ: PACS ตอบ C-STORE ด้วยสถานะ 0xA700');
    expect(s.w.counted).toContain('use.send');
  });

  it('a file whose bytes are refused counts as failed and the others still go', async () => {
    const s = sending(['qmx:1', 'qmx:2', 'qmx:3'], {
      originalBytes: (id) => {
        if (id === 'qmx:2') throw new Error('ภาพถูกแก้ไขในหน่วยความจำ');
        return new TextEncoder().encode(id);
      },
    });
    await s.w.answer('');
    await s.run;
    expect(s.sent).toEqual(['qmx:1', 'qmx:3']);
    expect(s.w.state().statusText).toBe('ส่งไม่สำเร็จ 1 จาก 3 ภาพ: ภาพถูกแก้ไขในหน่วยความจำ');
  });

  it('a multi-frame object is one file', async () => {
    const s = sending(['qmx:1?frame=1', 'qmx:1?frame=2', 'qmx:1?frame=3']);
    await s.w.answer('');
    await s.run;
    expect(s.sent).toEqual(['qmx:1']);
    expect(s.w.state().statusText).toBe('ส่ง 1 ภาพไปที่ PACS_MAIN แล้ว');
    expect(filesOfImages(['a?frame=1', 'b', 'a?frame=2'])).toEqual(['a', 'b']);
  });

  it("a subtraction (DSA) cell sends the run's own file once and says it is the original", async () => {
    // A run of one 3-frame file loaded from a local folder, shown subtracted.
    const shown = [1, 2, 3].map((k) => `dsa:${encodeURIComponent(`qmx:7?frame=${k}`)}`);
    const s = sending(shown, { hasOriginal: (id) => id === 'qmx:7' });
    const prompt = await s.w.answer('');
    expect(prompt.label).toBe(`ส่ง "Series 3" (1 ภาพ) ไปที่ PACS_MAIN (10.0.0.20:104)?${originalOfDsaText}`);
    await s.run;
    expect(s.sent).toEqual(['qmx:7']);
    expect(s.w.state().statusText).toBe(`ส่ง 1 ภาพไปที่ PACS_MAIN แล้ว${originalOfDsaText}`);
  });

  it.each([
    { name: 'no node set', deps: { sendNode: () => null }, text: noNodeText },
    { name: 'a series still loading from the PACS', deps: { hasOriginal: (id: string) => id !== 'pacs:2' }, text: stillLoadingText },
  ])('stops before asking with $name', async ({ deps, text }) => {
    const s = sending(['pacs:1', 'pacs:2'], deps);
    await s.run;
    expect(s.w.state().prompt).toBeNull();
    expect(s.w.state().statusText).toBe(text);
    expect(s.w.counted).toContain('use.send');
  });
});
