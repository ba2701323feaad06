import { useSyncExternalStore } from 'react';
import { getPrefs, subscribePrefs } from './prefsStore';
import type { Prefs } from './prefs';

/** The current preferences; re-renders on every change, in this window or another. */
export function usePrefs(): Prefs {
  return useSyncExternalStore(subscribePrefs, getPrefs);
}
