// Keeps the web view's own key actions (reload, print, find, history) from
// firing inside the program, and marks the document for the platform.
import { invoke } from './bridge';
import { inShell, isMac, isWindows } from './platform';

const CONTROL_KEYS = new Set(['KeyR', 'KeyP', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyU']);
const ALT_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'Home']);

/** True for a key press whose browser action the program cancels. */
export function isBrowserKey(e: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'altKey'>): boolean {
  if (e.key === 'F5' || e.key === 'F3' || e.key === 'F7') return true;
  if (e.key.startsWith('Browser')) return true;
  if (e.ctrlKey && !e.altKey && CONTROL_KEYS.has(e.code)) return true;
  if (e.altKey && !e.ctrlKey && ALT_KEYS.has(e.key)) return true;
  return false;
}

export function suppressBrowserKeys(): void {
  if (!inShell || !isWindows) return;
  document.documentElement.classList.add('windows');
  window.addEventListener(
    'keydown',
    (e) => {
      if (isBrowserKey(e)) e.preventDefault();
    },
    { capture: true },
  );
  window.addEventListener(
    'mouseup',
    (e) => {
      if (e.button === 3 || e.button === 4) e.preventDefault();
    },
    { capture: true },
  );
}

export function markMacTitleBar(): void {
  if (!inShell || !isMac) return;
  const root = document.documentElement;
  root.classList.add('mac-titlebar');
  const check = () => {
    invoke<boolean>('plugin:window|is_fullscreen')
      .then((full) => root.classList.toggle('fullscreen', full === true))
      .catch(() => {});
  };
  check();
  window.addEventListener('resize', check);
}
