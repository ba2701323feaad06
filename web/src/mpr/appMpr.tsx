// Opening and closing the MPR view in a window, and what the window keeps in
// step while it is shown: the left-button tool in the planes, the tool to
// restore afterwards.
import type { Types } from '@cornerstonejs/core';
import { useEffect, useMemo } from 'react';
import type { AppCtx } from '../app/flows/context';
import type { ShownState } from '../app/state/appState';
import type { Series } from '../study/types';
import { getPrefs } from '../prefs/prefsStore';
import { mprToolIds } from '../toolbar/Toolbar';
import { toolTable } from '../tools/toolTable';
import { mprRefusal } from './eligibility';
import { MprView } from './MprView';
import { cancelDrawing } from '../tools/drawing';
import { mprViewports, setMprPrimary } from './planes';

const toolNameOf = (id: string) => toolTable.find((t) => t.id === id)?.toolName ?? 'StackScroll';

/** Why the active series cannot open in MPR, or undefined when it can. */
export function useMprRefusal(s: ShownState): string | undefined {
  const series = s.cells[s.active];
  return useMemo(() => (series ? mprRefusal(series.modality, series.imageIds) : undefined), [series]);
}

export function mprCommands(ctx: AppCtx) {
  const { store } = ctx;
  const close = () => store.set({ mpr: null, mprReady: false });
  /** Downloads the series' PACS images first, with the busy overlay; true when all of them came. */
  const loadFromPacs = async (series: Series): Promise<boolean> => {
    const remote = series.imageIds.filter((id) => id.startsWith('pacs:'));
    if (remote.length === 0) return true;
    const { held } = store;
    store.set({ mprLoad: { done: 0, total: remote.length } });
    held.mprLoadCancelled = false;
    const failed = await ctx.deps.seams.prefetchFirst(remote, (done, total) => {
      if (!held.mprLoadCancelled) store.set({ mprLoad: { done, total } });
    });
    if (held.mprLoadCancelled) return false;
    store.set({ mprLoad: null });
    if (!store.state.studies.some((study) => study.series.some((x) => x.key === series.key))) return false;
    if (failed > 0) {
      ctx.deps.counters.countFail('mpr');
      ctx.status.showStatus(`ทำ MPR ไม่ได้: โหลดจาก PACS ไม่สำเร็จ ${failed} ภาพ (ลองใหม่ได้)`);
      return false;
    }
    return true;
  };
  const open = async () => {
    const s = store.state;
    const series = s.cells[s.active];
    if (!series || mprRefusal(series.modality, series.imageIds)) return;
    const viewport = store.held.viewports.get(s.active) as Types.IStackViewport | undefined;
    const voiRange = viewport?.getProperties().voiRange;
    if (!(await loadFromPacs(series))) return;
    ctx.deps.counters.countUsage('mpr');
    const selected = store.state.tool;
    store.held.toolBeforeMpr = selected;
    const left = getPrefs().left;
    const tool = mprToolIds.includes(selected) ? selected : mprToolIds.includes(left) ? left : 'scroll';
    store.set({ cine: null, tool, mprReady: false, crosshair: true, mpr: { series, voiRange } });
  };
  const toggleMpr = () => (store.state.mpr ? close() : void open());
  /** Escape: a measurement being drawn in a plane ends first; with none, the view closes. */
  const escapeMpr = () => {
    const ended = mprViewports().filter((plane) => cancelDrawing(plane as never) !== undefined);
    if (ended.length === 0) close();
  };
  return { toggleMpr, closeMpr: close, escapeMpr };
}

/** The tool before MPR comes back when it closes; while it is shown, the planes follow the crosshair and the tool. */
export function useMprWiring(ctx: AppCtx, s: ShownState): void {
  const shown = s.mpr !== null;
  useEffect(() => {
    if (shown) return;
    const saved = ctx.store.held.toolBeforeMpr;
    if (saved === null) return;
    ctx.store.held.toolBeforeMpr = null;
    ctx.store.set({ tool: saved });
  }, [shown, ctx]);
  useEffect(() => {
    if (!shown || (s.crosshair && !s.mprReady)) return;
    setMprPrimary(s.crosshair, toolNameOf(s.tool));
  }, [shown, s.crosshair, s.mprReady, s.tool]);
}

export function MprStage({ ctx, s, onClose }: { ctx: AppCtx; s: ShownState; onClose(): void }) {
  if (!s.mpr) return null;
  return (
    <MprView
      series={s.mpr.series}
      voiRange={s.mpr.voiRange}
      crosshair={s.crosshair}
      onCrosshair={(on) => ctx.store.set({ crosshair: on })}
      onReady={() => ctx.store.set({ mprReady: true })}
      onExit={onClose}
      onError={(text) => {
        ctx.deps.counters.countFail('mpr');
        ctx.status.showStatus(text);
        onClose();
      }}
      onNote={ctx.status.showStatus}
    />
  );
}
