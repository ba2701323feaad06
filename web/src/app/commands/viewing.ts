// Commands of the tool bar, the keyboard, the context menu and the cells:
// acting on the active image, choosing the left-button tool, maximizing a
// cell, the sync switches, the view switches, stepping
// through series and what each cell reports.

import { isHidingNames, setHideNames, setViewFlags, getViewFlags } from '../../display';
import { isToolAvailable } from '../../tools/toolSet';
import { maximizeToolIds, mprToolIds, toolTable } from '../../tools/toolTable';
import { frameFeatures } from '../features';
import type { AppCtx } from '../flows/context';
import { hasImage } from '../state/derived';
import { activeImageViewport, cellViewports } from './activeView';
import type { Viewport } from './activeView';

export function viewingCommands(ctx: AppCtx) {
  const { store } = ctx;
  const { counters } = ctx.deps;

  /** Runs the action on the active viewport when it shows images; true when it ran. */
  const withImage = (action: (viewport: Viewport) => void): boolean => {
    const viewport = activeImageViewport(ctx);
    if (!viewport) return false;
    action(viewport);
    return true;
  };

  const selectTool = (id: string, fromLink = false, silent = false) => {
    const row = toolTable.find((t) => t.id === id);
    if (!row || !isToolAvailable(id)) return;
    const inMpr = store.state.mpr !== null;
    if (inMpr && !mprToolIds.includes(id)) return;
    if (!fromLink && !silent) counters.countUsage(`tool.${id}`);
    if (!fromLink) ctx.deps.sendLink({ type: 'tool', id });
    for (const viewport of cellViewports(ctx)) ctx.deps.seams.cancelDrawing(viewport);
    ctx.deps.seams.setLeftTool(row.toolName);
    const mpr = frameFeatures().mpr;
    if (inMpr && mpr) {
      mpr.useToolInMpr(row.toolName);
      store.set({ crosshair: false });
    }
    store.set({ tool: id });
  };

  /** A double click: one cell over the whole grid, or back (with at least 2 cells and a plain tool). */
  const toggleMaximize = (cell: number) => {
    const { cells, tool, maximized } = store.state;
    if (cells.length < 2 || !maximizeToolIds.includes(tool)) return;
    for (const viewport of cellViewports(ctx)) ctx.deps.seams.dropClickAnnotation(viewport);
    counters.countUse('maximize');
    store.set({ maximized: maximized === cell ? null : cell });
  };

  const sendSync = () => ctx.deps.sendLink({ type: 'sync', slice: store.state.syncSlice, voi: store.state.syncVoi });

  const setSyncSlice = (on: boolean) => {
    if (on) counters.countUse('sync-scroll');
    store.set({ syncSlice: on });
    sendSync();
  };

  const setSyncVoi = (on: boolean) => {
    if (on) counters.countUse('sync-wl');
    store.set({ syncVoi: on });
    sendSync();
  };

  const viewAction = (key: string) => {
    const flags = getViewFlags();
    if (key === 'text' || key === 'measurements' || key === 'overlays') setViewFlags({ [key]: !flags[key] });
    else if (key === 'patient') setHideNames(!isHidingNames());
    else if (key === 'lines') {
      if (store.state.cells.length < 2) return;
      if (!store.state.refLines) counters.countUse('lines');
      store.set((s) => ({ refLines: !s.refLines }));
    } else if (key === 'tags') {
      if (hasImage(store.state)) ctx.commands.toggleTags();
    }
  };

  /** The next or previous series of the shown studies into the active cell; true when one was put there. */
  const stepSeries = (direction: -1 | 1): boolean => {
    if (store.state.mpr) return false;
    const list = store.state.studies.flatMap((s) => s.series);
    if (list.length === 0) return false;
    const current = store.state.cells[store.state.active];
    const at = current ? list.findIndex((s) => s.key === current.key) : -1;
    const next = at < 0 ? list[0] : list[at + direction];
    if (!next) return false;
    ctx.placement.selectSeries(next);
    return true;
  };

  const setCellViewport = (cell: number, viewport: Viewport | undefined) => {
    if (viewport) store.held.viewports.set(cell, viewport);
    else store.held.viewports.delete(cell);
  };

  const setCellImage = (cell: number, imageId: string | undefined) =>
    store.set((s) => {
      const cellImages = s.cellImages.slice();
      cellImages[cell] = imageId ?? null;
      return { cellImages };
    });

  const openMenu = (x: number, y: number) => store.set({ menuAt: { x, y } });
  const closeMenu = () => store.set({ menuAt: null });

  return {
    withImage,
    selectTool,
    toggleMaximize,
    setSyncSlice,
    setSyncVoi,
    viewAction,
    stepSeries,
    setCellViewport,
    setCellImage,
    openMenu,
    closeMenu,
  };
}
