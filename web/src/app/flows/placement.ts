// Which series each cell shows: placing a study, hanging a study above its
// prior, following the paired window, and changing the layout. The plans
// are pure; the flow applies them to the store.

import { fillEmptyCells, followerSeries, priorHanging, topRowSeries } from '../../study/hanging';
import { firstSeries, preferredSeries } from '../../study/priors';
import type { ReportRecord } from '../../registry/records';
import type { GridShape, Series, Study } from '../../study/types';
import { emptyCells } from '../state/appState';
import type { CellEntry } from '../state/appState';
import type { Layout } from '../../grid/layouts';
import type { AppCtx } from './context';

export const autoFillWaitMs = 15_000;
export const autoFillPollMs = 50;

/** The part of the window's state that placement reads and changes. */
export interface Grid {
  layout: GridShape;
  cells: CellEntry[];
  active: number;
  autoFilled: ReadonlySet<number>;
  maximized: number | null;
}

export type Placement = Pick<Grid, 'cells' | 'active' | 'autoFilled'>;

const isFilled = (cell: CellEntry): cell is NonNullable<CellEntry> => cell !== null;

function filledExcept(cells: CellEntry[], except: number): Set<number> {
  const set = new Set<number>();
  cells.forEach((cell, i) => {
    if (cell && i !== except) set.add(i);
  });
  return set;
}

/**
 * The comparison hanging with the prior, or null when it does not apply:
 * more than one cell filled by the user, no answer, or (for a prior just
 * fetched) a maximized cell, a filled active cell in the bottom row, or
 * another prior than the one fetched.
 */
export function priorHangPlan(grid: Grid, layout: GridShape, studies: Study[], anchor: Series, priorKey?: string): Placement | null {
  const userFilled = grid.cells.filter((cell, i) => cell && !grid.autoFilled.has(i)).length;
  if (userFilled > 1) return null;
  if (priorKey !== undefined) {
    if (grid.maximized !== null) return null;
    if (Math.floor(grid.active / layout.cols) >= 1 && grid.cells[grid.active]) return null;
  }
  const answer = priorHanging(layout, studies, anchor, priorKey !== undefined ? grid.cells.slice(0, layout.cols) : undefined);
  if (!answer || (priorKey !== undefined && answer.prior.key !== priorKey)) return null;
  const cells = answer.cells.map((cell, i): CellEntry => (cell && grid.cells[i]?.key === cell.key ? grid.cells[i] : cell));
  return { cells, active: answer.at, autoFilled: filledExcept(cells, answer.at) };
}

export type ShowPlan = { placement: Placement } | { report: ReportRecord } | null;

/** Showing a study from a cell: its preferred series there, and in an empty window the rest around it. */
export function showSeriesPlan(grid: Grid, study: Study, cell: number, studies: Study[]): ShowPlan {
  const series = preferredSeries(study);
  if (!series) return study.reports[0] ? { report: study.reports[0] } : null;
  const allEmpty = grid.cells.every((c) => c === null);
  if (!allEmpty) {
    const cells = grid.cells.slice();
    cells[cell] = series;
    const autoFilled = new Set(grid.autoFilled);
    autoFilled.delete(cell);
    return { placement: { cells, active: cell, autoFilled } };
  }
  const hung = priorHangPlan(grid, grid.layout, studies, series);
  if (hung) return { placement: hung };
  const count = grid.cells.length;
  const first = count >= 3 ? (firstSeries(study) ?? series) : series;
  const top = grid.layout.rows === 2 && grid.layout.cols >= 3 ? topRowSeries(study, grid.layout.cols) : undefined;
  let cells: CellEntry[] = Array.from({ length: count }, () => null);
  if (top) top.forEach((s, i) => (cells[i] = s));
  else cells[cell] = first;
  cells = fillEmptyCells(cells, studies, first);
  let active = cells.findIndex((c) => c?.key === series.key);
  if (active < 0) {
    cells = grid.cells.slice();
    cells[cell] = series;
    cells = fillEmptyCells(cells, studies, series);
    active = cell;
  }
  return { placement: { cells, active, autoFilled: filledExcept(cells, active) } };
}

/** A new layout: the prior hanging when it applies, else the old cells kept and the new ones filled. */
export function layoutChangePlan(grid: Grid, layout: GridShape, studies: Study[]): Placement {
  const anchor = grid.cells[grid.active] ?? grid.cells.find(isFilled) ?? null;
  if (anchor) {
    const hung = priorHangPlan(grid, layout, studies, anchor);
    if (hung) return hung;
  }
  const count = layout.rows * layout.cols;
  const kept = Array.from({ length: count }, (_, i) => grid.cells[i] ?? null);
  const fillAnchor = grid.cells[grid.active] ?? kept.find(isFilled) ?? null;
  const cells = fillEmptyCells(kept, studies, fillAnchor);
  const autoFilled = new Set([...grid.autoFilled].filter((i) => i < count));
  cells.forEach((cell, i) => {
    if (cell && !kept[i]) autoFilled.add(i);
  });
  return { cells, active: Math.min(grid.active, count - 1), autoFilled };
}

/** Where an ingest shows its study: beside the active cell for patients opened side by side, else the active cell. */
export function targetCell(grid: Pick<Grid, 'cells' | 'active'>, together: boolean): number {
  if (!together || grid.cells.length < 2) return grid.active;
  const empty = grid.cells.findIndex((c) => c === null);
  if (empty >= 0) return empty;
  return grid.active === 0 ? 1 : 0;
}

/** Cells filled in order from a list, for a window that follows its paired window. */
export function followPlan(count: number, list: Series[]): Placement {
  const cells: CellEntry[] = Array.from({ length: count }, (_, i) => list[i] ?? null);
  return { cells, active: 0, autoFilled: filledExcept(cells, -1) };
}

export function placementFlow(ctx: AppCtx) {
  const { store } = ctx;

  const grid = (): Grid => ({
    layout: store.state.layout,
    cells: store.state.cells,
    active: store.state.active,
    autoFilled: store.held.autoFilledCells,
    maximized: store.state.maximized,
  });

  const cancelDrawingEverywhere = () => {
    for (const viewport of store.held.viewports.values()) ctx.deps.seams.cancelDrawing(viewport);
  };

  const apply = (placement: Placement) => {
    store.held.autoFilledCells = new Set(placement.autoFilled);
    store.set({ cells: placement.cells, active: placement.active });
  };

  const openReport = (report: ReportRecord) => {
    ctx.deps.counters.countUse('report');
    store.set({ tags: false, report });
  };

  const closeReport = () => store.set({ report: null });

  const showSeries = (study: Study, cell: number, studies: Study[] = store.state.studies) => {
    const plan = showSeriesPlan(grid(), study, cell, studies);
    if (!plan) return;
    if ('report' in plan) {
      openReport(plan.report);
      return;
    }
    ctx.status.showStatus('');
    cancelDrawingEverywhere();
    apply(plan.placement);
  };

  /**
   * Places over what the cells show now: a cell given the series it already
   * shows keeps its drawing under way (its entry grows in place); the others
   * start afresh.
   */
  const placeOver = (placement: Placement) => {
    ctx.status.showStatus('');
    store.state.cells.forEach((shown, i) => {
      const viewport = store.held.viewports.get(i);
      if (viewport && shown?.key !== placement.cells[i]?.key) ctx.deps.seams.cancelDrawing(viewport);
    });
    apply(placement);
  };

  const hangPrior = (layout: GridShape, studies: Study[], anchor: Series, priorKey?: string): boolean => {
    const plan = priorHangPlan(grid(), layout, studies, anchor, priorKey);
    if (!plan) return false;
    apply(plan);
    return true;
  };

  const assignSeries = (cell: number, series: Series) => {
    if (cell < 0 || cell >= store.state.cells.length) return;
    cancelDrawingEverywhere();
    const cells = store.state.cells.slice();
    cells[cell] = series;
    store.held.autoFilledCells.delete(cell);
    store.set({ cells, active: cell, statusText: '' });
  };

  const selectSeries = (series: Series) => assignSeries(store.state.active, series);

  const changeLayout = (layout: Layout) => {
    ctx.deps.counters.countUsage(`layout.${layout.rows}x${layout.cols}`);
    const plan = layoutChangePlan(grid(), layout, store.state.studies);
    store.held.autoFilledCells = new Set(plan.autoFilled);
    store.set({ layout, maximized: null, cells: plan.cells, active: plan.active });
  };

  /** Fills an empty window with what the paired window does not show, once the study is here. */
  const autoFill = async (study: Study) => {
    if (!preferredSeries(study)) {
      showSeries(study, store.state.active);
      return;
    }
    const ready = () => {
      const here = store.state.studies.some((s) => s.key === study.key);
      const partner = store.held.partnerShown;
      return here && (partner === null || study.series.some((s) => partner.includes(s.key)));
    };
    for (let waited = 0; !ready() && waited < autoFillWaitMs; waited += autoFillPollMs) {
      await ctx.deps.sleep(autoFillPollMs);
    }
    const current = store.state.studies.find((s) => s.key === study.key);
    if (!current || store.state.cells.some(isFilled)) return;
    const list = followerSeries(current, store.state.studies, new Set(store.held.partnerShown ?? []));
    if (list.length === 0) return;
    apply(followPlan(store.state.cells.length, list));
  };

  const resetCells = (layout: Layout = store.state.layout) => {
    store.held.autoFilledCells = new Set();
    store.set({ layout, cells: emptyCells(layout), active: 0, cellImages: [], maximized: null });
  };

  return { showSeries, placeOver, hangPrior, assignSeries, selectSeries, changeLayout, autoFill, openReport, closeReport, resetCells, cancelDrawingEverywhere };
}

export type PlacementFlow = ReturnType<typeof placementFlow>;
