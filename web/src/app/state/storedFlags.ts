// Two switches kept in browser storage as "1" or "0": the study bar open and
// priors fetched automatically. Anything but "0", or nothing, reads as on.

export const sidebarKey = 'qmx.sidebar';
export const autoPriorKey = 'qmx.autoPrior';

export function readFlag(key: string, storage: () => Storage | undefined = () => globalThis.localStorage): boolean {
  try {
    return storage()?.getItem(key) !== '0';
  } catch {
    return true;
  }
}

export function writeFlag(key: string, on: boolean, storage: () => Storage | undefined = () => globalThis.localStorage): void {
  try {
    storage()?.setItem(key, on ? '1' : '0');
  } catch {
    // a failed write is ignored
  }
}
