// The export menu and the MPR view as features of the window's frame: the
// tool bar enables Export and MPR once these are installed.

import { installFeatures } from '../app/features';
import { mprCommands } from '../mpr/appMpr';
import { recordActiveSeries } from '../video/appVideo';
import { exportCommand } from './appExport';

export function installExportAndMpr(): () => void {
  return installFeatures({
    exportView: (ctx, choice) => void exportCommand(ctx, () => ({ recordSeriesVideo: recordActiveSeries(ctx) }))(choice),
    toggleMpr: (ctx) => mprCommands(ctx).toggleMpr(),
    escapeMpr: (ctx) => mprCommands(ctx).escapeMpr(),
  });
}
