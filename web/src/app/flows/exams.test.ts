import { afterEach, describe, expect, it } from 'vitest';
import { clearImages } from '../../registry/fileRegistry';
import { folder, makeWindow } from '../../testing/appHarness';
import type { ScreenPoint } from '../../crossdrag/windowOrigin';
import { examList } from '../../studybar/examList';
import type { PacsStudy } from '../state/appState';
import { seriesNotHereText } from './exams';

afterEach(() => clearImages());

const ct2024 = folder('studies/ct-2024');
const ct2022 = folder('studies/ct-2022');

async function until(check: () => boolean) {
  for (let i = 0; i < 400 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(check()).toBe(true);
}

/** A partner window whose cells lie side by side: x below 2000 is cell 0, up to 2400 cell 1 (after its origin is asked). */
function partner(options: { pacsOpened?: { item: PacsStudy; cell?: number }[] } = {}) {
  const marks: (number | null)[] = [];
  let refreshed = 0;
  const cellAt = (p: ScreenPoint) => (refreshed === 0 ? null : p.x < 2000 ? 0 : p.x < 2400 ? 1 : null);
  const w = makeWindow({
    remoteDrop: {
      refreshOrigin: async () => void refreshed++,
      cellIndexAtScreen: cellAt,
      showRemoteDragOver: (p) => void marks.push(p ? cellAt(p) : null),
    },
    seams: {
      openPacsStudy: async (item, { cell }) => void options.pacsOpened?.push({ item, cell }),
    },
  });
  return { w, marks, refreshed: () => refreshed };
}

describe('opening exams from the study bar', () => {
  it('a click shows a local study from the active cell; a drop from the cell it fell on', async () => {
    const { w } = partner();
    await w.ctx.open.openPaths([ct2024, ct2022]);
    const old = w.state().studies.find((s) => s.date === '20220105')!;
    w.store.set({ active: 1 });
    w.ctx.exams.openExam({ study: old });
    expect(w.state().active).toBe(1);
    expect(old.series.map((s) => s.key)).toContain(w.cellKeys()[1]);
    w.ctx.exams.dropExam(0, { study: old });
    expect(w.state().active).toBe(0);
    expect(old.series.map((s) => s.key)).toContain(w.cellKeys()[0]);
  });

  it('hands a PACS exam to the PACS module, with the cell of a drop', async () => {
    const opened: { item: PacsStudy; cell?: number }[] = [];
    const { w } = partner({ pacsOpened: opened });
    const item = { studyUid: '1.2.3' };
    w.ctx.exams.openExam({ pacs: item });
    w.ctx.exams.dropExam(1, { pacs: item });
    await until(() => opened.length === 2);
    expect(opened).toEqual([{ item }, { item, cell: 1 }]);
  });
});

describe('a drag leaving the window', () => {
  it('sends where the pointer is, the series key of a series, and of an exam its preferred series or PACS entry', async () => {
    const { w } = partner();
    await w.ctx.open.openPaths([ct2024]);
    const study = w.state().studies[0];
    w.sent.length = 0;
    const at = { x: 2070, y: 300 };
    w.ctx.exams.seriesDragOut.over(at);
    w.ctx.exams.seriesDragOut.drop(study.series[1], at);
    const [localRow] = examList([study], []);
    w.ctx.exams.examDragOut.drop(localRow, at);
    const [pacsRow] = examList([], [{ studyUid: '9.9' }]);
    w.ctx.exams.examDragOut.drop(pacsRow, at);
    expect(w.sent).toEqual([
      { type: 'drag-over', at },
      { type: 'drop-series', series: study.series[1].key, at },
      { type: 'drop-series', series: w.cellKeys()[0], at },
      { type: 'drop-pacs', item: { studyUid: '9.9' }, at },
    ]);
  });
});

describe('a drag arriving from the partner window', () => {
  it('marks the cell under the pointer once it knows where the window is, and clears the mark when the pointer returns', async () => {
    const { w, marks, refreshed } = partner();
    w.ctx.link.handle({ type: 'drag-over', at: { x: 2100, y: 10 } });
    await until(() => marks.length === 1);
    w.ctx.link.handle({ type: 'drag-over', at: { x: 1900, y: 10 } });
    w.ctx.link.handle({ type: 'drag-over', at: null });
    expect(marks).toEqual([1, 0, null]);
    expect(refreshed()).toBe(1);
  });

  it('shows a dropped series in the cell under the pointer, or says it is not in this window', async () => {
    const { w } = partner();
    await w.ctx.open.openPaths([ct2024]);
    const series = w.state().studies[0].series[2];
    w.ctx.link.handle({ type: 'drop-series', series: series.key, at: { x: 2100, y: 10 } });
    await until(() => w.cellKeys()[1] === series.key);
    expect(w.state().active).toBe(1);
    w.ctx.link.handle({ type: 'drop-series', series: 'made-elsewhere#dsa', at: { x: 1900, y: 10 } });
    await until(() => w.state().statusText === seriesNotHereText);
    w.ctx.link.handle({ type: 'drop-series', series: series.key, at: { x: 9000, y: 10 } });
    await new Promise((r) => setTimeout(r, 20));
    expect(w.cellKeys()[0]).not.toBe(series.key);
  });

  it('opens a dropped PACS exam into the cell under the pointer, and nothing beside the cells', async () => {
    const opened: { item: PacsStudy; cell?: number }[] = [];
    const { w } = partner({ pacsOpened: opened });
    w.ctx.link.handle({ type: 'drop-pacs', item: { studyUid: '1.2' }, at: { x: 9000, y: 0 } });
    w.ctx.link.handle({ type: 'drop-pacs', item: { studyUid: '1.3' }, at: { x: 10, y: 0 } });
    await until(() => opened.length === 1);
    expect(opened).toEqual([{ item: { studyUid: '1.3' }, cell: 0 }]);
  });
});
