// The viewer's keyboard map, bound with the window's commands and switched
// off while a question, dialog, menu or progress overlay is open.

import { frameFeatures } from './features';
import type { AppCtx } from './flows/context';
import type { ShownState } from './state/appState';
import { useKeyboardHeld } from '../keys/keyboardHolds';
import { useShortcuts } from '../keys/useShortcuts';
import type { ShortcutActions } from '../keys/keyMap';

/** Whether anything that takes the keyboard is open. */
export function keyboardTaken(s: ShownState): boolean {
  return (
    s.prompt !== null ||
    s.windowDialog !== null ||
    s.menuAt !== null ||
    s.settingsOpen ||
    s.feedbackOpen ||
    s.privacyOpen ||
    s.videoProgress !== null ||
    s.mprLoad !== null
  );
}

export function useKeyboard(ctx: AppCtx, s: ShownState): void {
  const { view, store } = ctx;
  const actions: ShortcutActions = {
    selectTool: (id) => view.selectTool(id),
    withImage: view.withImage,
    deleteMeasurement: () => view.deleteMeasurement(),
    applyPreset: view.applyPreset,
    toggleCine: () => {
      const toggle = frameFeatures().toggleCine;
      const { cine, active, cells } = store.state;
      const playing = cine !== null && cine.cell === active;
      if (!toggle || (!playing && (cells[active]?.imageIds.length ?? 0) < 2)) return false;
      toggle(ctx);
      return true;
    },
    toggleSidebar: ctx.commands.toggleSidebar,
    stepSeries: view.stepSeries,
    view: (action) => view.viewAction(action),
    askWindow: view.askWindow,
    escapeMpr: () => {
      const escape = frameFeatures().escapeMpr;
      if (store.state.mpr === null || !escape) return false;
      escape(ctx);
      return true;
    },
  };
  // a busy overlay holds the keyboard too (the 3D view's is its own)
  const held = useKeyboardHeld();
  useShortcuts(!keyboardTaken(s) && !held, actions);
}
