// The stack check of a PACS series: offered before its images have come
// (they have no position yet), checked once they are downloaded; a series
// closed meanwhile is not opened.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cornerstoneImaging, setImagingLibrary } from '../registry/imaging';
import type { ImagingLibrary } from '../registry/imaging';
import type { Series, Study } from '../study/types';
import { makeWindow } from '../testing/appHarness';
import { mprRefusals } from './eligibility';
import { mprCommands, mprRefusalOf } from './appMpr';

const ids = Array.from({ length: 6 }, (_, i) => `pacs:${i + 1}`);
const series: Series = { key: '2.25.9.1', number: 1, description: 'CT', modality: 'CT', thickness: 2, imageIds: ids };
const study = { key: '2.25.9', series: [series], reports: [] } as unknown as Study;

/** Positions of the downloaded images (none before the download). */
let positions = new Map<string, number>();
let previous: ImagingLibrary;

beforeEach(() => {
  positions = new Map();
  previous = setImagingLibrary({
    ...cornerstoneImaging,
    imagePlane: (id) => {
      const z = positions.get(id);
      return z === undefined ? undefined : { rowCosines: [1, 0, 0], columnCosines: [0, 1, 0], imagePositionPatient: [0, 0, z] };
    },
  });
});

afterEach(() => setImagingLibrary(previous));

/** A window showing the PACS series, whose download runs `download` (it gives the failed count). */
function windowWith(download: (w: ReturnType<typeof makeWindow>, progress: (done: number, total: number) => void) => Promise<number>) {
  const loads: { done: number; total: number }[] = [];
  const w = makeWindow({
    seams: {
      prefetchFirst: async (wanted, progress) => {
        expect(wanted).toEqual(ids);
        return download(w, progress);
      },
    },
  });
  w.store.set({ studies: [study], cells: [series, null], active: 0 });
  w.store.subscribe(() => {
    const load = w.store.state.mprLoad;
    if (load) loads.push(load);
  });
  return { w, loads };
}

const downloadAll = (gap: (i: number) => number) => async (_w: unknown, progress: (done: number, total: number) => void) => {
  ids.forEach((id, i) => {
    positions.set(id, gap(i));
    progress(i + 1, ids.length);
  });
  return 0;
};

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the stack of a PACS series', () => {
  it('is offered before the images have come, and opens once all are downloaded', async () => {
    expect(mprRefusalOf(series)).toBeUndefined();
    const { w, loads } = windowWith(downloadAll((i) => 2 * i));
    mprCommands(w.ctx).toggleMpr();
    await settle();
    expect(loads[0]).toEqual({ done: 0, total: 6 });
    expect(loads.at(-1)).toEqual({ done: 6, total: 6 });
    expect(w.state().mpr?.series).toBe(series);
    expect(w.counted).toContain('mpr');
  });

  it.each([
    [
      'a series closed meanwhile is not opened',
      async (w: ReturnType<typeof makeWindow>) => {
        w.store.set({ studies: [] });
        return 0;
      },
      '',
    ],
    [
      'a gapped stack is refused once its positions are known',
      async (w: ReturnType<typeof makeWindow>, progress: (done: number, total: number) => void) => downloadAll((i) => (i < 3 ? 2 * i : 2 * i + 6))(w, progress),
      mprRefusals.uneven,
    ],
  ])('%s', async (_, download, status) => {
    const { w } = windowWith(download);
    mprCommands(w.ctx).toggleMpr();
    await settle();
    expect([w.state().mpr, w.state().mprLoad, w.state().statusText]).toEqual([null, null, status]);
    expect(w.counted).not.toContain('mpr');
  });
});
