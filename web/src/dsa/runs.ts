// The subtraction runs of the page: one per multi-frame file (its base id),
// holding the mask frame, the mask's shift and the run's display width. The
// `dsa` loader reads them; a change evicts the file's cached subtraction
// images so they are computed again.

import { cache, imageLoader } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { baseImageId } from '../registry/imageIds';
import { dsaId } from './ids';
import { registerShift, subtractFrames, subtractionWidth, valueRange } from './pixels';

export interface DsaRun {
  /** The mask frame's image id. */
  mask: string;
  dx: number;
  dy: number;
  /**
   * The display width of every subtraction image of the run: settled from
   * the subtracted frames when the run starts or changes, else the width of
   * the first image computed.
   */
  width?: number;
}

export type DsaChanges = Partial<Pick<DsaRun, 'mask' | 'dx' | 'dy'>>;

const dsaRuns = new Map<string, DsaRun>();

let ensureRegistered: () => void = () => {};

/** The loader module sets what registers the `dsa` loader and metadata on first use. */
export function setDsaRegistration(register: () => void): void {
  ensureRegistered = register;
}

export function startDsaRun(frameIds: string[], maskId: string): string[] {
  ensureRegistered();
  if (frameIds.length) dsaRuns.set(baseImageId(frameIds[0]), { mask: maskId, dx: 0, dy: 0 });
  return frameIds.map(dsaId);
}

export function dsaRunOf(frameId: string): DsaRun | undefined {
  return dsaRuns.get(baseImageId(frameId));
}

function evictDsaImages(frameIds: string[]): void {
  for (const frameId of frameIds) {
    const id = dsaId(frameId);
    if (cache.getImageLoadObject(id)) cache.removeImageLoadObject(id, { force: true });
  }
}

export function updateDsaRun(frameIds: string[], changes: DsaChanges): void {
  const run = frameIds.length ? dsaRunOf(frameIds[0]) : undefined;
  if (!run) return;
  Object.assign(run, changes, { width: undefined });
  evictDsaImages(frameIds);
}

export function endDsaRun(frameIds: string[]): void {
  evictDsaImages(frameIds);
  if (frameIds.length) dsaRuns.delete(baseImageId(frameIds[0]));
}

export function clearDsaRuns(): void {
  dsaRuns.clear();
}

/** The live frame and the mask frame of its run, through the image cache. */
export function loadRunFrames(frameId: string, run: DsaRun): Promise<[Types.IImage, Types.IImage]> {
  return Promise.all([imageLoader.loadAndCacheImage(frameId), imageLoader.loadAndCacheImage(run.mask)]);
}

/**
 * The frames whose subtraction sets the run's window: the frame on screen
 * and the frame farthest from the mask (the contrast has arrived by then),
 * never the mask itself, whose subtraction is all zeros.
 */
export function windowFrames(count: number, mask: number, shown: number): number[] {
  const farthest = mask >= count - 1 - mask ? 0 : count - 1;
  return [...new Set([shown, farthest])].filter((i) => i !== mask && i >= 0 && i < count);
}

type LoadFrames = (frameId: string, run: DsaRun) => Promise<[Pick<Types.IImage, 'getPixelData' | 'columns' | 'rows'>, Pick<Types.IImage, 'getPixelData'>]>;

/**
 * Settles the run's display width from its subtracted images (the widest of
 * the `windowFrames`), so that a run which starts on its mask frame opens
 * at a window that shows the subtraction rather than the mask's W 2 · L 0.
 * A frame that cannot be loaded is left out; its failure shows when it is.
 */
export async function settleDsaWindow(frameIds: string[], shownIndex: number, load: LoadFrames = loadRunFrames): Promise<void> {
  const run = frameIds.length ? dsaRunOf(frameIds[0]) : undefined;
  if (!run) return;
  const settled = run;
  const widths = await Promise.all(
    windowFrames(frameIds.length, frameIds.indexOf(run.mask), shownIndex).map(async (i) => {
      try {
        const [live, mask] = await load(frameIds[i], settled);
        const { min, max } = valueRange(subtractFrames(live.getPixelData(), mask.getPixelData(), live.columns, live.rows, settled.dx, settled.dy));
        return subtractionWidth(min, max);
      } catch {
        return undefined;
      }
    }),
  );
  const known = widths.filter((w): w is number => w !== undefined);
  // a run changed meanwhile settles again on its own
  if (known.length && dsaRunOf(frameIds[0]) === settled) settled.width = Math.max(...known);
}

/** The mask shift that best matches this frame; (0, 0) without a run. */
export async function autoRegister(frameId: string, radius = 6): Promise<{ dx: number; dy: number }> {
  const run = dsaRunOf(frameId);
  if (!run) return { dx: 0, dy: 0 };
  const [live, mask] = await loadRunFrames(frameId, run);
  return registerShift(live.getPixelData(), mask.getPixelData(), live.columns, live.rows, radius);
}
