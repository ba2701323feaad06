import { describe, expect, it } from 'vitest';
import { makeSeries, makeStudy } from '../../testing/studies';
import type { ReportRecord } from '../../registry/records';
import type { CellEntry } from '../state/appState';
import { layoutChangePlan, priorHangPlan, showSeriesPlan, targetCell } from './placement';
import type { Grid } from './placement';

// The current CT with its prior two years earlier, and a chest radiograph.
const venous = makeSeries('ABDOMEN PV 5mm', { key: 'cur-pv', thickness: 5 });
const arterial = makeSeries('ABDOMEN ARTERIAL 5mm', { key: 'cur-art', thickness: 5 });
const coronal = makeSeries('COR PV 3mm', { key: 'cur-cor', thickness: 3 });
const scout = makeSeries('SCOUT', { key: 'cur-scout', images: 1 });
const current = makeStudy('current', '20240301', [scout, arterial, venous, coronal]);
const priorVenous = makeSeries('ABDOMEN PV 5mm', { key: 'pri-pv', thickness: 5 });
const priorArterial = makeSeries('ABDOMEN ARTERIAL 5mm', { key: 'pri-art', thickness: 5 });
const prior = makeStudy('prior', '20220301', [priorArterial, priorVenous]);
const chest = makeStudy('chest', '20240305', [makeSeries('CHEST PA', { key: 'cxr', modality: 'CR', images: 1 })]);
const all = [chest, current, prior];

const series = Object.fromEntries([...current.series, ...prior.series, ...chest.series].map((s) => [s.key, s]));
const cellsOf = (keys: (string | null)[]): CellEntry[] => keys.map((k) => (k ? series[k] : null));
const keysOf = (cells: CellEntry[]) => cells.map((c) => c?.key ?? null);

function grid(rows: number, cols: number, keys?: (string | null)[], active = 0, autoFilled: number[] = []): Grid {
  return {
    layout: { rows, cols },
    cells: keys ? cellsOf(keys) : Array.from({ length: rows * cols }, () => null),
    active,
    autoFilled: new Set(autoFilled),
    maximized: null,
  };
}

describe('showing a study from a cell', () => {
  const cases: Array<{ name: string; grid: Grid; study: typeof current; cell: number; cells: (string | null)[]; active: number; auto: number[] }> = [
    {
      name: 'empty 1 × 2: the preferred series, then another study first (fewer than 3 cells)',
      grid: grid(1, 2),
      study: current,
      cell: 0,
      cells: ['cur-pv', 'cxr'],
      active: 0,
      auto: [1],
    },
    {
      name: 'empty 1 × 2 from cell 1',
      grid: grid(1, 2),
      study: current,
      cell: 1,
      cells: ['cxr', 'cur-pv'],
      active: 1,
      auto: [0],
    },
    {
      name: 'empty 1 × 3: the first stack anchors, same-thickness stacks of the study first',
      grid: grid(1, 3),
      study: current,
      cell: 0,
      cells: ['cur-art', 'cur-pv', 'cur-cor'],
      active: 1,
      auto: [0, 2],
    },
    {
      name: 'empty 2 × 3 with a prior: the study on top, the prior below, the anchor active',
      grid: grid(2, 3),
      study: current,
      cell: 0,
      cells: ['cur-art', 'cur-pv', 'cur-cor', 'pri-art', 'pri-pv', null],
      active: 1,
      auto: [0, 2, 3, 4],
    },
    {
      name: 'one cell filled by the user and one automatically: only the target cell changes',
      grid: grid(1, 2, ['cur-cor', 'cxr'], 0, [1]),
      study: prior,
      cell: 0,
      cells: ['pri-pv', 'cxr'],
      active: 0,
      auto: [1],
    },
    {
      name: 'a filled automatic cell given as target stops counting as automatic',
      grid: grid(1, 2, ['cur-cor', 'cxr'], 0, [1]),
      study: prior,
      cell: 1,
      cells: ['cur-cor', 'pri-pv'],
      active: 1,
      auto: [],
    },
  ];

  it.each(cases)('$name', ({ grid: g, study, cell, cells, active, auto }) => {
    const plan = showSeriesPlan(g, study, cell, all);
    if (!plan || !('placement' in plan)) throw new Error('no placement');
    expect(keysOf(plan.placement.cells)).toEqual(cells);
    expect(plan.placement.active).toBe(active);
    expect([...plan.placement.autoFilled].sort()).toEqual(auto);
  });

  it('a study without series opens its first report', () => {
    const report = { kind: 'report', sopUID: 'r1' } as ReportRecord;
    const plan = showSeriesPlan(grid(1, 2), makeStudy('r', '20240101', [], { reports: [report] }), 0, all);
    expect(plan).toEqual({ report });
    expect(showSeriesPlan(grid(1, 2), makeStudy('r', '20240101', []), 0, all)).toBeNull();
  });
});

describe('the prior hanging', () => {
  it.each([
    ['two cells filled by the user', grid(2, 3, ['cur-pv', 'cur-art', null, null, null, null]), undefined, false],
    ['one user cell and automatic ones', grid(2, 3, ['cur-pv', 'cur-art', 'cur-cor', null, null, null], 0, [1, 2]), undefined, true],
    ['a fetched prior with a maximized cell', { ...grid(2, 3, ['cur-art', 'cur-pv', null, null, null, null], 0, [1]), maximized: 0 }, 'prior', false],
    ['a fetched prior with the active cell filled in the bottom row', grid(2, 3, ['cur-art', 'cur-pv', null, 'cxr', null, null], 3, [1]), 'prior', false],
    ['a fetched prior that is another study', grid(2, 3, ['cur-art', 'cur-pv', null, null, null, null], 0, [1]), 'chest', false],
    ['a fetched prior below the current top row', grid(2, 3, ['cur-art', 'cur-pv', null, null, null, null], 0, [1]), 'prior', true],
  ])('%s', (_name, g, priorKey, applies) => {
    const plan = priorHangPlan(g, g.layout, all, venous, priorKey);
    expect(plan !== null).toBe(applies);
  });

  it('keeps the start image of a cell that already shows the same series', () => {
    const withStart = { ...venous, start: 7 };
    const g = { ...grid(2, 3), cells: [null, withStart, null, null, null, null] };
    const plan = priorHangPlan(g, g.layout, all, venous)!;
    expect(plan.cells[1]).toBe(withStart);
  });
});

describe('changing the layout', () => {
  it.each([
    ['2 × 2 to 1 × 2 keeps the first two cells', grid(2, 2, ['cur-pv', 'cur-art', 'cur-cor', 'cxr'], 3, [1, 3]), [1, 2], ['cur-pv', 'cur-art'], 1, [1]],
    ['1 × 2 to 1 × 3 fills the new cell automatically', grid(1, 2, ['cur-pv', null], 0), [1, 3], ['cur-pv', 'cur-art', 'cur-cor'], 0, [1, 2]],
  ] as const)('%s', (_name, g, [rows, cols], cells, active, auto) => {
    const plan = layoutChangePlan(g, { rows, cols }, all);
    expect(keysOf(plan.cells)).toEqual(cells);
    expect(plan.active).toBe(active);
    expect([...plan.autoFilled].sort()).toEqual(auto);
  });

  it('an empty window stays empty', () => {
    const plan = layoutChangePlan(grid(1, 2), { rows: 2, cols: 2 }, []);
    expect(keysOf(plan.cells)).toEqual([null, null, null, null]);
  });

  it('to 2 × 3 hangs the prior under the active cell\'s study', () => {
    const plan = layoutChangePlan(grid(1, 2, ['cur-pv', 'cxr'], 0, [1]), { rows: 2, cols: 3 }, all);
    expect(keysOf(plan.cells)).toEqual(['cur-art', 'cur-pv', 'cur-cor', 'pri-art', 'pri-pv', null]);
    expect(plan.active).toBe(1);
  });
});

describe('the cell an ingest shows its study in', () => {
  it.each([
    [[null, null], 1, false, 1],
    [['cur-pv', null], 0, true, 1],
    [['cur-pv', 'cxr'], 0, true, 1],
    [['cur-pv', 'cxr'], 1, true, 0],
    [['cur-pv', 'cxr', null, null], 1, true, 2],
    [['cur-pv'], 0, true, 0],
  ] as const)('cells %j, active %i, together %s → %i', (keys, active, together, cell) => {
    expect(targetCell({ cells: cellsOf([...keys]), active }, together)).toBe(cell);
  });
});
