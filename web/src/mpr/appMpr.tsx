// Opening and closing the MPR view in a window, and what the window keeps in
// step while it is shown: the left-button tool in the planes, the tool to
// restore afterwards.
import type { Types } from '@cornerstonejs/core';
import { useEffect, useMemo } from 'react';
import type { AppCtx } from '../app/flows/context';
import type { ShownState } from '../app/state/appState';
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
  const open = () => {
    const s = store.state;
    const series = s.cells[s.active];
    if (!series || mprRefusal(series.modality, series.imageIds)) return;
    const viewport = store.held.viewports.get(s.active) as Types.IStackViewport | undefined;
    const voiRange = viewport?.getProperties().voiRange;
    ctx.deps.counters.countUsage('mpr');
    store.held.toolBeforeMpr = s.tool;
    const left = getPrefs().left;
    const tool = mprToolIds.includes(s.tool) ? s.tool : mprToolIds.includes(left) ? left : 'scroll';
    store.set({ cine: null, tool, mprReady: false, crosshair: true, mpr: { series, voiRange } });
  };
  const toggleMpr = () => (store.state.mpr ? close() : open());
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
