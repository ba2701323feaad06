// The viewing commands of one window (tool bar, keyboard, context menu,
// cells and the paired window call these; the study bar switch and the tag
// browser are in flows/commands.ts):
//   viewing.ts    withImage, selectTool, toggleMaximize, setSyncSlice/Voi,
//                 viewAction, stepSeries, setCellViewport, setCellImage, openMenu, closeMenu
//   windowing.ts  applyWindow, applyPreset, askWindow, applyTypedWindow, saveWindowAsPreset,
//                 removeUserPreset, setFilter; presetsOf, filterOf (what the tool bar shows)
//   measuring.ts  deleteMeasurement, clearMeasurements, calibrate
import type { AppCtx } from '../flows/context';
import { measuringCommands } from './measuring';
import { viewingCommands } from './viewing';
import { windowingCommands } from './windowing';

export function viewCommands(ctx: AppCtx) {
  return { ...viewingCommands(ctx), ...windowingCommands(ctx), ...measuringCommands(ctx) };
}

export type ViewCommands = ReturnType<typeof viewCommands>;
export { presetsOf, filterOf, presetSavedText } from './windowing';
export { measurementsHiddenText, deletionText, parseRealLength } from './measuring';
