// Subtraction in a window: turning it on for the active cell's multi-frame
// file, adjusting its mask and shift from the cell's bar, and ending it with
// the cell back on its own series at the frame it was showing.

import { reloadStack, stopStackPrefetch } from '../../imaging';
import type { StackViewport } from '../../imaging';
import { autoRegister, dsaPossible, dsaRunOf, endDsaRun, isGreyscale, settleDsaWindow, startDsaRun, updateDsaRun } from '../../dsa';
import type { DsaChanges } from '../../dsa';
import type { DsaAction } from '../../cell/cellTypes';
import { baseImageId } from '../../registry/imageIds';
import { imaging } from '../../registry/imaging';
import type { AppCtx } from '../flows/context';
import type { CellEntry, DsaState } from '../state/appState';

export const dsaRefusalText = 'DSA ใช้กับภาพหลาย frame ในไฟล์เดียว เช่น angiography (XA)';
export const dsaStartedText = 'DSA: frame 1 เป็น mask · เลื่อนไป frame ก่อนสารทึบแสงมาแล้วกด “Mask = นี้” ได้ · Auto แก้ผู้ป่วยขยับ';

const viewportOf = (ctx: AppCtx, cell: number) => ctx.store.held.viewports.get(cell) as StackViewport | undefined;

/**
 * Where the frame a subtraction cell shows lies in the series it replaced:
 * the series may hold several multi-frame files, so the frame's place in
 * its own file is not its place in the series.
 */
export function originalIndex(dsa: Pick<DsaState, 'frames' | 'original'>, shownIndex: number): number {
  const frame = dsa.frames[shownIndex];
  const index = frame === undefined ? -1 : (dsa.original?.imageIds.indexOf(frame) ?? -1);
  return Math.max(0, index);
}

export function dsaCommands(ctx: AppCtx) {
  const { store } = ctx;

  /** Ends the running subtraction; its cell shows its own series again at the frame it was on. */
  const endDsa = () => {
    const dsa = store.state.dsa;
    if (!dsa) return;
    const viewport = viewportOf(ctx, dsa.cell);
    const cellShowsIt = store.state.cells[dsa.cell]?.key === dsa.shown;
    // No prefetch may ask for a subtraction image once its run is gone.
    if (viewport) stopStackPrefetch(viewport);
    endDsaRun(dsa.frames);
    const back: CellEntry = cellShowsIt && dsa.original ? { ...dsa.original, start: originalIndex(dsa, viewport?.getCurrentImageIdIndex() ?? 0) } : null;
    store.set((s) => ({ dsa: null, cells: back ? s.cells.map((c, i) => (i === dsa.cell ? back : c)) : s.cells }));
  };

  const startDsa = async () => {
    const s = store.state;
    const cell = s.active;
    const series = s.cells[cell];
    const viewport = viewportOf(ctx, cell);
    const imageId = viewport?.getCurrentImageId();
    if (!series || !viewport || !imageId) return;
    const base = baseImageId(imageId);
    const frames = series.imageIds.filter((id) => baseImageId(id) === base);
    if (!dsaPossible(imageId, frames.length) || !isGreyscale(imaging().naturalized(base))) {
      ctx.status.showStatus(dsaRefusalText);
      return;
    }
    ctx.deps.counters.countUse('dsa');
    const ids = startDsaRun(frames, frames[0]);
    const start = Math.max(0, frames.indexOf(imageId));
    // The run's window comes from its subtracted frames, so that it opens readable on the mask frame.
    await settleDsaWindow(frames, start);
    if (store.state.cells[cell] !== series || store.state.dsa !== null || dsaRunOf(frames[0]) === undefined) {
      if (store.state.dsa?.frames[0] !== frames[0]) endDsaRun(frames);
      return;
    }
    const shown = `${series.key}#dsa`;
    const subtracted: CellEntry = {
      ...series,
      key: shown,
      description: `${series.description || `Series ${series.number}`} · DSA`,
      imageIds: ids,
      start,
    };
    store.set((st) => ({
      cine: null,
      cells: st.cells.map((c, i) => (i === cell ? subtracted : c)),
      dsa: { cell, original: { ...series, start: undefined }, shown, frames, mask: 0, dx: 0, dy: 0 },
    }));
    ctx.status.showStatus(dsaStartedText);
  };

  /** Ends a running subtraction; starts one in the active cell unless it ran there. */
  const toggleDsa = async () => {
    const running = store.state.dsa;
    if (running) {
      endDsa();
      if (running.cell === store.state.active) return;
    }
    await startDsa();
  };

  /** An action of the subtraction bar, on the frame its cell shows now. */
  const adjustDsa = async (action: DsaAction) => {
    const dsa = store.state.dsa;
    if (!dsa) return;
    // The bar's Off ends this subtraction only; it never starts another in the active cell.
    if (action === 'off') return endDsa();
    const viewport = viewportOf(ctx, dsa.cell);
    if (!viewport) return;
    const frame = dsa.frames[viewport.getCurrentImageIdIndex()];
    const run = frame && dsaRunOf(frame);
    if (!run) return;
    let changes: DsaChanges;
    if (action === 'mask') changes = { mask: frame, dx: 0, dy: 0 };
    else if (action === 'auto') changes = await autoRegister(frame);
    else changes = { dx: run.dx + action[0], dy: run.dy + action[1] };
    if (store.state.dsa !== dsa) return;
    updateDsaRun(dsa.frames, changes);
    await settleDsaWindow(dsa.frames, viewport.getCurrentImageIdIndex());
    if (store.state.dsa !== dsa) return;
    await reloadStack(viewport);
    const now = dsaRunOf(frame);
    if (!now || store.state.dsa !== dsa) return;
    store.set({ dsa: { ...dsa, mask: Math.max(0, dsa.frames.indexOf(now.mask)), dx: now.dx, dy: now.dy } });
  };

  return { toggleDsa, adjustDsa, endDsa };
}
