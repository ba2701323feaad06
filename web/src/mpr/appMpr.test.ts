import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearImages } from '../registry/fileRegistry';
import { folder, makeWindow } from '../testing/appHarness';
import { mprCommands } from './appMpr';

// The view itself is not drawn here; every series may open.
vi.mock('./MprView', () => ({ MprView: () => null }));
vi.mock('./eligibility', async (original) => ({ ...(await original<typeof import('./eligibility')>()), mprRefusal: () => undefined }));

afterEach(() => clearImages());

/** A window whose active cell shows a series of PACS images; the download is answered by `finish`. */
async function pacsWindow() {
  let finish: (failed: number) => void = () => {};
  const w = makeWindow({
    seams: {
      prefetchFirst: (ids, onProgress) => {
        onProgress(1, ids.length);
        return new Promise((resolve) => (finish = resolve));
      },
    },
  });
  await w.ctx.open.openPaths([folder('studies/ct-2022')]);
  const series = w.state().cells[0]!;
  const remote = { ...series, imageIds: series.imageIds.map((_, k) => `pacs:${k}`) };
  w.store.set((s) => ({ cells: [remote, ...s.cells.slice(1)], studies: s.studies.map((st) => ({ ...st, series: st.series.map((x) => (x.key === series.key ? remote : x)) })) }));
  return { w, finish: (failed: number) => finish(failed), total: remote.imageIds.length };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('opening MPR on a PACS series', () => {
  it('downloads the images first behind the overlay, then opens', async () => {
    const { w, finish, total } = await pacsWindow();
    mprCommands(w.ctx).toggleMpr();
    expect(w.state().mprLoad).toEqual({ done: 1, total });
    expect(w.state().mpr).toBeNull();
    finish(0);
    await settle();
    expect(w.state().mprLoad).toBeNull();
    expect(w.state().mpr?.series.imageIds[0]).toBe('pacs:0');
  });

  it('leaves the grid as it was when the load is cancelled', async () => {
    const { w, finish } = await pacsWindow();
    mprCommands(w.ctx).toggleMpr();
    // The overlay's cancel.
    w.store.held.mprLoadCancelled = true;
    w.store.set({ mprLoad: null });
    finish(0);
    await settle();
    expect([w.state().mpr, w.state().mprLoad, w.state().statusText]).toEqual([null, null, '']);
  });

  it('says how many images failed, to try again', async () => {
    const { w, finish } = await pacsWindow();
    mprCommands(w.ctx).toggleMpr();
    finish(2);
    await settle();
    expect(w.state().mpr).toBeNull();
    expect(w.state().statusText).toBe('ทำ MPR ไม่ได้: โหลดจาก PACS ไม่สำเร็จ 2 ภาพ (ลองใหม่ได้)');
    expect(w.counted).toContain('fail.mpr');
  });
});
