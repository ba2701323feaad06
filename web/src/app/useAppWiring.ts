// What the application component sets up when it mounts in a window: the
// stored switches, the statistics client, the imaging library's load
// events, handed-over files and links, the window link, the window pair,
// the window keys and the receiver, each removed again at unmount.

import { useEffect } from 'react';
import { eventTarget, Enums } from '@cornerstonejs/core';
import { startImprove } from '../improve/improveClient';
import { usePrefs } from '../prefs/usePrefs';
import { watchOpened } from '../shell/deepLinks';
import { isMac } from '../shell/platform';
import { listenLink } from '../shell/windowLink';
import { useViewFlags } from '../display';
import { connectMeasureStore } from '../measure/store';
import { measurementsHiddenText } from './commands/measuring';
import { remapCells } from '../study/seriesSplit';
import { setArrowTextPrompt } from '../tools/arrowPrompt';
import { applyStackDragBindings } from '../tools/bindings';
import { setToolNotice } from '../tools/toolNotice';
import { frameFeatures } from './features';
import { installWindowModules } from './pageModules';
import { useReceiver } from '../pacs/useReceiver';
import { errorText } from './errorText';
import type { AppCtx } from './flows/context';
import { windowKeyAction } from './flows/commands';
import type { ShownState } from './state/appState';
import { patientIdsOf, shownSeriesKeys } from './state/derived';
import { autoPriorKey, sidebarKey, writeFlag } from './state/storedFlags';
import { usePartnerMismatch } from './usePartnerMismatch';
import { useSyncWiring } from './useSyncWiring';

/** The text of an image load failure. */
export function loadFailureText(detail: unknown): string {
  const error = (detail as { error?: unknown } | null)?.error;
  if (error instanceof Error || (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string')) {
    return `เปิดภาพไม่ได้: ${errorText(error)}`;
  }
  if (error !== undefined && error !== null && String(error) !== '') return `เปิดภาพไม่ได้: ${String(error)}`;
  return 'เปิดภาพไม่ได้: unknown error';
}

export function useAppWiring(ctx: AppCtx, s: ShownState): void {
  const { deps, store } = ctx;
  const prefs = usePrefs();

  // The window's part of the page modules, before anything below calls into them.
  useEffect(() => installWindowModules(ctx), [ctx]);

  // The display order of PACS images: the active cell first.
  useEffect(() => {
    const order = [s.cells[s.active], ...s.cells.filter((_, i) => i !== s.active)];
    deps.seams.setShownOrder(order.flatMap((c) => c?.imageIds ?? []));
  }, [s.cells, s.active, deps]);

  useEffect(() => writeFlag(sidebarKey, s.sidebarOpen), [s.sidebarOpen]);
  useEffect(() => writeFlag(autoPriorKey, s.autoPrior), [s.autoPrior]);

  useEffect(() => {
    if (s.tags) deps.counters.countUse('tags');
  }, [s.tags, deps]);

  useEffect(() => startImprove(), []);

  useEffect(() => deps.seams.onBackgroundProgress((progress) => store.set({ backgroundProgress: progress })), [deps, store]);

  // The arrow tool's text question and the tools' notices.
  useEffect(() => {
    const stops = [
      setArrowTextPrompt((label, initial) => ctx.questions.askText(label, initial)),
      setToolNotice((text) => ctx.status.showStatus(text)),
    ];
    return () => stops.forEach((stop) => stop());
  }, [ctx]);

  // Cells whose series was split point at its largest part.
  useEffect(() => {
    const cells = remapCells(store.state.cells, s.studies);
    if (cells !== store.state.cells) store.set({ cells });
  }, [s.studies, store]);

  useEffect(() => {
    const failed = (e: Event) => {
      // A load cancelled on purpose (Close All, a closed study) is no failure.
      if (((e as CustomEvent).detail?.error as { cancelled?: unknown } | undefined)?.cancelled === true) return;
      deps.counters.countFail('image');
      deps.counters.cancelLoadTimer();
      ctx.status.showStatus(loadFailureText((e as CustomEvent).detail));
    };
    const loaded = () => deps.counters.finishLoadTimer();
    eventTarget.addEventListener(Enums.Events.IMAGE_LOAD_FAILED, failed);
    eventTarget.addEventListener(Enums.Events.IMAGE_LOADED, loaded);
    return () => {
      eventTarget.removeEventListener(Enums.Events.IMAGE_LOAD_FAILED, failed);
      eventTarget.removeEventListener(Enums.Events.IMAGE_LOADED, loaded);
    };
  }, [ctx, deps]);

  // Handed-over files and links first, then the window link, then the pair.
  useEffect(() => {
    const stops: (() => void)[] = [];
    if (deps.inShell) stops.push(watchOpened((paths, links) => ctx.commands.onOpened(paths, links)));
    const link = listenLink((message) => ctx.link.handle(message));
    stops.push(link.stop);
    stops.push(connectMeasureStore((sop) => deps.sendLink({ type: 'measured', sop }), ctx.status.showStatus));
    let live = true;
    void link.ready.then(() => {
      if (live) ctx.link.greet();
    });
    if (deps.inShell) {
      deps.startWindows().catch((e) => ctx.status.showStatus(`เปิดหน้าต่างที่ 2 ไม่ได้: ${errorText(e)}`));
    }
    return () => {
      live = false;
      for (const stop of stops) stop();
    };
  }, [ctx, deps]);

  const shownKeys = shownSeriesKeys(s.cells).join('\n');
  useEffect(() => ctx.link.sendShown(), [shownKeys, ctx]);

  const patientIds = patientIdsOf(s.studies);
  useEffect(() => ctx.link.sendPatients(), [patientIds, ctx]);

  usePartnerMismatch(store, s.partnerPatients, patientIds);

  useSyncWiring(ctx, s);

  useEffect(() => {
    if (!deps.inShell) return;
    const key = (e: KeyboardEvent) => {
      const { action, prevent } = windowKeyAction(e, isMac);
      if (prevent) e.preventDefault();
      if (action === 'new-window') ctx.commands.openNewWindowAction();
      else if (action === 'second-window') ctx.commands.openSecondWindowAction();
      else if (action === 'settings') ctx.commands.openSettings('mouse');
    };
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, [ctx, deps]);

  // Measurements shown again: the message that they were hidden has done its work.
  const measurementsShown = useViewFlags().measurements;
  useEffect(() => {
    if (measurementsShown) ctx.status.showStatus((text) => (text === measurementsHiddenText ? '' : text));
  }, [measurementsShown, ctx]);

  const anyFilled = s.cells.some((c) => c !== null);
  useEffect(() => {
    if (!anyFilled) return;
    deps.seams.showReferenceLines(s.refLines, `cell-${s.generation}-${s.active}${s.cells[s.active] ? '' : '-empty'}`);
  }, [s.refLines, s.active, s.generation, s.cells, anyFilled, deps]);

  // A subtraction or cine whose cell no longer shows its series ends.
  useEffect(() => {
    const { dsa, cine } = s;
    if (dsa && s.cells[dsa.cell]?.key !== dsa.shown) {
      deps.seams.endDsaRun(dsa);
      store.set({ dsa: null });
    }
    if (cine && s.cells[cine.cell]?.key !== cine.seriesKey) store.set({ cine: null });
  }, [s, deps, store]);

  // The right and middle drags follow the preferences.
  useEffect(() => {
    applyStackDragBindings({ right: prefs.right, middle: prefs.middle });
    frameFeatures().mpr?.applyMprButtons();
  }, [prefs.right, prefs.middle]);

  // The DICOM receiver follows the preferences; pushed images are taken.
  useReceiver(ctx, prefs.pacs);
}
