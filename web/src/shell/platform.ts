// Flags and helpers every page module may consult; computed once at load.
export { inShell } from './bridge';

const platformName = typeof navigator !== 'undefined' ? navigator.platform ?? '' : '';

export const isMac = /mac/i.test(platformName);
export const isWindows = /win/i.test(platformName);

/** The label of a shortcut with the platform's modifier. */
export function shortcutLabel(key: string): string {
  return isMac ? `⌘${key}` : `Ctrl+${key}`;
}

/** The last component of a path split at "/" and "\"; the whole text when that is empty. */
export function baseName(path: string): string {
  const last = path.split(/[\\/]/).pop() ?? '';
  return last === '' ? path : last;
}
