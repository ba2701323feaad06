// The export menu's command for one window: the active cell's viewport and
// series, the window's status bar, counters and video progress overlay.

import type { Types } from '@cornerstonejs/core';
import type { AppCtx } from '../app/flows/context';
import { isMac } from '../shell/platform';
import { studyOfSeries } from '../study/patientIdentity';
import { runExport } from './exportActions';
import type { ExportEnv, ExportKey } from './exportActions';

/** Extra steps the window's other modules give the export (video recording). */
export type ExportExtras = Pick<ExportEnv, 'recordSeriesVideo'>;

export function exportCommand(ctx: AppCtx, extras: () => ExportExtras = () => ({})) {
  return (value: string): Promise<void> => {
    const s = ctx.store.state;
    const series = s.cells[s.active];
    const viewport = ctx.store.held.viewports.get(s.active) as Types.IStackViewport | undefined;
    if (!series || !viewport || viewport.getImageIds().length === 0) return Promise.resolve();
    return runExport(value as ExportKey, {
      viewport,
      series,
      study: studyOfSeries(s.studies, series.key.replace(/#dsa$/, '')),
      mac: isMac,
      countUse: ctx.deps.counters.countUse,
      countFail: ctx.deps.counters.countFail,
      showStatus: ctx.status.showStatus,
      ...extras(),
    });
  };
}
