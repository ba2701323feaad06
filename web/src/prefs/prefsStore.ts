// The live preferences of this window: read once at page load, changed
// only through setPrefs or resetPrefs, announced to subscribers here and,
// through the browser's storage event, to every other window.

import { defaultPrefs, prefsKey, readPrefs } from './prefs';
import type { Prefs } from './prefs';

type Listener = () => void;

type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

export interface PrefsStore {
  getPrefs(): Prefs;
  setPrefs(patch: Partial<Prefs>): void;
  resetPrefs(which: 'keys' | 'buttons' | string): void;
  subscribe(listener: Listener): () => void;
}

/** A store over a browser storage and the window that reports its storage events. */
export function createPrefsStore(storage: () => StorageLike | undefined, events?: EventTarget): PrefsStore {
  const load = () => {
    try {
      return readPrefs(storage()?.getItem(prefsKey) ?? null);
    } catch {
      return readPrefs(null);
    }
  };
  let current = load();
  const listeners = new Set<Listener>();
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };

  events?.addEventListener('storage', (event) => {
    if ((event as StorageEvent).key !== prefsKey) return;
    current = load();
    notify();
  });

  const setPrefs = (patch: Partial<Prefs>) => {
    current = { ...current, ...patch };
    try {
      storage()?.setItem(prefsKey, JSON.stringify(current));
    } catch {
      // A failing write leaves the change in force for this window only.
    }
    notify();
  };

  return {
    getPrefs: () => current,
    setPrefs,
    resetPrefs(which) {
      if (which === 'keys') setPrefs({ keys: {} });
      else
        setPrefs({
          left: defaultPrefs.left,
          right: defaultPrefs.right,
          middle: defaultPrefs.middle,
          back: defaultPrefs.back,
          forward: defaultPrefs.forward,
        });
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const pageStore = createPrefsStore(
  () => (typeof localStorage !== 'undefined' ? localStorage : undefined),
  typeof window !== 'undefined' ? window : undefined,
);

export const getPrefs = pageStore.getPrefs;
export const setPrefs = pageStore.setPrefs;
export const resetPrefs = pageStore.resetPrefs;
export const subscribePrefs = pageStore.subscribe;
