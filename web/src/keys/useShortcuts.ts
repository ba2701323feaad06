// The keyboard map on the window while `enabled`: one key-down listener,
// removed when disabled or unmounted; it always acts with the newest actions.

import { useEffect, useRef } from 'react';
import { isHidingNames, setHideNames } from '../display';
import { getPrefs } from '../prefs/prefsStore';
import { viewerServices } from '../viewport/viewerServices';
import { handleShortcut } from './keyMap';
import type { KeyEnvironment, ShortcutActions } from './keyMap';
import { toolOfKeyCode } from './toolKeys';

export const pageKeyEnvironment: KeyEnvironment = {
  toolOfKeyCode: (code) => toolOfKeyCode(code, getPrefs()),
  defaultTool: () => getPrefs().left,
  toggleHideNames: () => setHideNames(!isHidingNames()),
  touched: (viewport) => viewerServices().setActiveSyncViewport(viewport),
};

export function useShortcuts(enabled: boolean, actions: ShortcutActions): void {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    if (!enabled) return;
    const onKey = (e: KeyboardEvent) => {
      if (handleShortcut(e, latest.current, pageKeyEnvironment)) e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [enabled]);
}
