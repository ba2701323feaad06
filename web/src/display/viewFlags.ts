// The view flags of the page: whether corner text, measurements and DICOM
// overlays are shown. All on at page load, the same in both windows of a pair.

import { useSyncExternalStore } from 'react';
import { flagStore } from './flagStore';

export interface ViewFlags {
  text: boolean;
  measurements: boolean;
  overlays: boolean;
}

const allShown: ViewFlags = { text: true, measurements: true, overlays: true };

const store = flagStore<ViewFlags>(
  allShown,
  (a, b) => a.text === b.text && a.measurements === b.measurements && a.overlays === b.overlays,
);

export const getViewFlags = store.get;
export const subscribeViewFlags = store.subscribe;
export const setViewFlagsBroadcast = store.setBroadcast;

/** Merges the patch; booleans only, anything else keeps the flag. */
export function setViewFlags(patch: Partial<ViewFlags>, fromLink = false): void {
  const current = store.get();
  const pick = (key: keyof ViewFlags) => (typeof patch[key] === 'boolean' ? (patch[key] as boolean) : current[key]);
  store.set({ text: pick('text'), measurements: pick('measurements'), overlays: pick('overlays') }, fromLink);
}

export function useViewFlags(): ViewFlags {
  return useSyncExternalStore(store.subscribe, store.get);
}

/** All shown again, told to no one (tests). */
export function resetViewFlags(): void {
  store.setBroadcast(null);
  store.set(allShown, true);
}
