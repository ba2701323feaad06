// Whether the desktop spans several monitors, and the page's calls of the
// window commands.
import { inShell, invoke } from './bridge';

let extended = false;

export function isExtendedDesktop(): boolean {
  return extended;
}

export async function probeExtendedDesktop(): Promise<void> {
  try {
    extended = (await invoke<boolean>('extended_desktop')) === true;
  } catch {
    // keep the previous value
  }
}

let watching = false;

/** Probes now and on every focus of the window; resolves after the first answer. */
export function watchExtendedDesktop(): Promise<void> {
  if (!inShell) return Promise.resolve();
  if (!watching) {
    watching = true;
    window.addEventListener('focus', () => void probeExtendedDesktop());
  }
  return probeExtendedDesktop();
}

export const openNewWindow = () => invoke<null>('new_window');
export const openSecondWindow = () => invoke<null>('second_window');
export const startWindows = () => invoke<null>('start_windows');
