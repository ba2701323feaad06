// The export menu and the MPR view as features of the window's frame: the
// tool bar enables Export and MPR once these are installed, and its tools,
// Delete and the mouse preferences reach the MPR planes.

import { installFeatures } from '../app/features';
import { mprCommands } from '../mpr/appMpr';
import { mprFeature } from '../mpr/mprFeature';
import { recordActiveSeries } from '../video/appVideo';

export function installExportAndMpr(): () => void {
  return installFeatures({
    // The export code loads with the first export.
    exportView: (ctx, choice) =>
      void import('./appExport').then(({ exportCommand }) => exportCommand(ctx, () => ({ recordSeriesVideo: recordActiveSeries(ctx) }))(choice)),
    toggleMpr: (ctx) => mprCommands(ctx).toggleMpr(),
    escapeMpr: (ctx) => mprCommands(ctx).escapeMpr(),
    mpr: mprFeature,
  });
}
