// Fixed ids and limits of the page's one rendering engine. The ids are
// shared with the tool set-up, the synchronisers and the grid.

export const engineId = 'qmx-engine';
export const stackToolGroupId = 'qmx-tools';

/** The three synchronisers; a disabled viewport is removed from each. */
export const syncIds = ['qmx-sync-slice', 'qmx-sync-zoompan', 'qmx-sync-voi'] as const;

/** The imaging library's image cache limit: 1 GiB. */
export const imageCacheBytes = 1073741824;

/** One WebGL context draws every viewport. */
export const webGlContexts = 1;

/** The tool that draws the cross-reference lines (built with the click tools). */
export const crossReferenceToolName = 'CrossReferenceLines';

/**
 * Decode workers: about half the processor's threads, 1 to 4; a browser that
 * does not tell its hardware concurrency counts as 2 threads.
 */
export function decodeWorkerCount(hardwareConcurrency: number | undefined): number {
  const threads = typeof hardwareConcurrency === 'number' && hardwareConcurrency > 0 ? hardwareConcurrency : 2;
  return Math.max(1, Math.min(4, Math.floor(threads / 2)));
}
