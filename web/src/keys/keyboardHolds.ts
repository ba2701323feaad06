// What takes the keyboard from the viewer's key map while it is shown: the
// full-window busy overlays (a video being made, a series loading for MPR,
// the 3D movie, a surface export). Escape or a tool letter must not act on a
// view whose long task is still running behind the overlay. Each page (one
// window) has its own count.

import { useEffect, useSyncExternalStore } from 'react';

let holds = 0;
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((listener) => listener());

/** Takes the keyboard until the returned release is called (once). */
export function holdKeyboard(): () => void {
  holds += 1;
  notify();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holds -= 1;
    notify();
  };
}

export const keyboardHeld = (): boolean => holds > 0;

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};

/** Whether something holds the keyboard now (a subscription for components). */
export function useKeyboardHeld(): boolean {
  return useSyncExternalStore(subscribe, keyboardHeld);
}

/** Holds the keyboard while the calling component is mounted. */
export function useHoldKeyboard(): void {
  useEffect(() => holdKeyboard(), []);
}
