// The export menu and the MPR view as features of the window's frame: the
// tool bar enables Export and MPR once these are installed, and its tools,
// Delete and the mouse preferences reach the MPR planes.

import { installFeatures } from '../app/features';
import { mprCommands } from '../mpr/appMpr';
import { mprFeature } from '../mpr/mprFeature';
import { recordActiveSeries } from '../video/appVideo';
import { exportCommand } from './appExport';

export function installExportAndMpr(): () => void {
  return installFeatures({
    exportView: (ctx, choice) => void exportCommand(ctx, () => ({ recordSeriesVideo: recordActiveSeries(ctx) }))(choice),
    toggleMpr: (ctx) => mprCommands(ctx).toggleMpr(),
    escapeMpr: (ctx) => mprCommands(ctx).escapeMpr(),
    mpr: mprFeature,
  });
}
