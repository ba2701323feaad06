// The subtraction runs of the page: one per multi-frame file (its base id),
// holding the mask frame, the mask's shift and the display width last
// computed. The `dsa` loader reads them; a change evicts the file's cached
// subtraction images so they are computed again.

import { cache, imageLoader } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { baseImageId } from '../registry/imageIds';
import { dsaId } from './ids';
import { registerShift } from './pixels';

export interface DsaRun {
  /** The mask frame's image id. */
  mask: string;
  dx: number;
  dy: number;
  /** The display width of the image computed last. */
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
  Object.assign(run, changes);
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

/** The mask shift that best matches this frame; (0, 0) without a run. */
export async function autoRegister(frameId: string, radius = 6): Promise<{ dx: number; dy: number }> {
  const run = dsaRunOf(frameId);
  if (!run) return { dx: 0, dy: 0 };
  const [live, mask] = await loadRunFrames(frameId, run);
  return registerShift(live.getPixelData(), mask.getPixelData(), live.columns, live.rows, radius);
}
