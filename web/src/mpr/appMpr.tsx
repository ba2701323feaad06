// Opening and closing the MPR view in a window (a PACS series downloads all
// its images first), and what the window keeps in step while it is shown:
// the left-button tool in the planes, the tool to restore afterwards.
import type { Types } from '@cornerstonejs/core';
import { lazy, Suspense, useEffect, useMemo } from 'react';
import type { AppCtx } from '../app/flows/context';
import type { ShownState } from '../app/state/appState';
import { pacsScheme } from '../imaging';
import { getPrefs } from '../prefs/prefsStore';
import { planeFacts } from '../study/seriesSplit';
import type { Series } from '../study/types';
import { mprToolIds, toolTable } from '../tools/toolTable';
import { viewportStep } from '../viewport/windowing';
import { mprEligible, mprRefusal, mprRefusals } from './eligibility';
import { cancelDrawing } from '../tools/drawing';
import { mprViewports, setMprPrimary } from './planes';

// The view with its planes, 3D, video and surface export loads when MPR is first opened.
const MprView = lazy(() => import('./MprView').then((m) => ({ default: m.MprView })));

const toolNameOf = (id: string) => toolTable.find((t) => t.id === id)?.toolName ?? 'StackScroll';

const isPacsImage = (imageId: string) => imageId.startsWith(`${pacsScheme}:`);

/**
 * Why the series cannot open in MPR, or undefined when it can. The images
 * of a PACS series that have not come yet have no position: its stack is
 * checked once they are downloaded.
 */
export function mprRefusalOf(series: Series): string | undefined {
  const waiting = series.imageIds.some((id) => isPacsImage(id) && !planeFacts(id));
  if (!waiting) return mprRefusal(series.modality, series.imageIds);
  return mprEligible(series.modality, series.imageIds.length) ? undefined : mprRefusals.modality;
}

/** Why the active series cannot open in MPR, or undefined when it can. */
export function useMprRefusal(s: ShownState): string | undefined {
  const series = s.cells[s.active];
  return useMemo(() => (series ? mprRefusalOf(series) : undefined), [series]);
}

export const pacsLoadFailedText = (failed: number) => `ทำ MPR ไม่ได้: โหลดจาก PACS ไม่สำเร็จ ${failed} ภาพ (ลองใหม่ได้)`;

export function mprCommands(ctx: AppCtx) {
  const { store } = ctx;
  const close = () => store.set({ mpr: null, mprReady: false });

  /**
   * Downloads a PACS series' images ahead of everything else, behind the
   * overlay that can cancel it; true when every image is here, the series
   * is still shown and its images form one regular stack. A volume built
   * before then would have empty slices.
   */
  const preloadPacs = async (series: Series): Promise<boolean> => {
    const ids = series.imageIds.filter(isPacsImage);
    if (ids.length === 0) return true;
    store.held.mprLoadCancelled = false;
    store.set({ mprLoad: { done: 0, total: ids.length } });
    const failed = await ctx.deps.seams.prefetchFirst(ids, (done, total) => {
      if (!store.held.mprLoadCancelled) store.set({ mprLoad: { done, total } });
    });
    if (store.held.mprLoadCancelled) return false;
    store.set({ mprLoad: null });
    if (!store.state.studies.some((study) => study.series.some((s) => s.key === series.key))) return false;
    if (failed > 0) {
      ctx.deps.counters.countFail('mpr');
      ctx.status.showStatus(pacsLoadFailedText(failed));
      return false;
    }
    const refusal = mprRefusal(series.modality, series.imageIds);
    if (refusal) ctx.status.showStatus(refusal);
    return refusal === undefined;
  };

  const open = async () => {
    const s = store.state;
    const series = s.cells[s.active];
    if (!series || mprRefusalOf(series)) return;
    const viewport = store.held.viewports.get(s.active) as Types.IStackViewport | undefined;
    const voiRange = viewport?.getProperties().voiRange;
    const valueStep = viewport ? viewportStep(viewport) : undefined;
    if (!(await preloadPacs(series))) return;
    ctx.deps.counters.countUsage('mpr');
    const { tool: before } = store.state;
    store.held.toolBeforeMpr = before;
    const left = getPrefs().left;
    const tool = mprToolIds.includes(before) ? before : mprToolIds.includes(left) ? left : 'scroll';
    if (tool !== before) ctx.view.selectTool(tool, false, true);
    store.set({ cine: null, mprReady: false, crosshair: true, mpr: { series, voiRange, valueStep } });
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
    <Suspense fallback={null}>
      <MprView
        series={s.mpr.series}
        voiRange={s.mpr.voiRange}
        valueStep={s.mpr.valueStep}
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
    </Suspense>
  );
}
