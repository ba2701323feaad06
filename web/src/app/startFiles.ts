// The files the program was started with, asked for and looked through while
// the page is still being set up, so that the first open of the window finds
// the folder scan done. Only for a window that opens at once (terms accepted):
// a scan kept longer could miss what changed on the disk meanwhile.

import { findDicomFiles, type ScanResult } from '../files/fileIntake';
import { splitOpened, takeOpenedEarly } from '../shell/deepLinks';

let early: { paths: string; scan: Promise<ScanResult> } | null = null;

/** Takes the handed-over items now and starts scanning their paths. */
export function startOpeningEarly(scan: (paths: string[]) => Promise<ScanResult> = findDicomFiles): void {
  void takeOpenedEarly()?.then((items) => {
    const { paths } = splitOpened(items);
    if (paths.length === 0) return;
    const result = scan(paths);
    result.catch(() => {}); // the open that takes it over hears of a failure
    early = { paths: JSON.stringify(paths), scan: result };
  });
}

/** The scan of `paths`: the one started early when it was for these paths (once), else a new one. */
export function scanDicomFiles(paths: string[], scan: (paths: string[]) => Promise<ScanResult> = findDicomFiles): Promise<ScanResult> {
  const started = early;
  early = null;
  return started && started.paths === JSON.stringify(paths) ? started.scan : scan(paths);
}
