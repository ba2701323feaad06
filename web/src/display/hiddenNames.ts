// The hidden-names switch: while on, every window of the program hides the
// patient's name, HN, birth data, address and institution (screen sharing,
// teaching). Off at page load.

import { useSyncExternalStore } from 'react';
import { flagStore } from './flagStore';

const store = flagStore(false, (a, b) => a === b);

export const isHidingNames = store.get;
export const setHideNamesBroadcast = store.setBroadcast;

export function setHideNames(on: boolean, fromLink = false): void {
  store.set(on, fromLink);
}

export function useHideNames(): boolean {
  return useSyncExternalStore(store.subscribe, store.get);
}

/** Off again, told to no one (tests). */
export function resetHideNames(): void {
  store.setBroadcast(null);
  store.set(false, true);
}
