// How far a streaming volume has loaded: images loaded and failed, read
// from the volume as the imaging library reports progress (the STL choice
// waits for the whole volume).

import { cache, Enums, eventTarget } from '@cornerstonejs/core';

export interface VolumeLoad {
  total: number;
  loaded: number;
  failed: number;
}

interface StreamingCounts {
  imageIds: string[];
  framesLoaded?: number;
  framesProcessed?: number;
}

export function volumeLoadOf(volumeId: string | undefined): VolumeLoad | undefined {
  const volume = volumeId ? (cache.getVolume(volumeId) as unknown as StreamingCounts | undefined) : undefined;
  if (!volume) return undefined;
  const loaded = volume.framesLoaded ?? 0;
  return { total: volume.imageIds.length, loaded, failed: Math.max(0, (volume.framesProcessed ?? 0) - loaded) };
}

export const isVolumeComplete = (load: VolumeLoad | undefined) => !!load && load.loaded === load.total && load.failed === 0;

const events = [Enums.Events.IMAGE_VOLUME_MODIFIED, Enums.Events.IMAGE_VOLUME_LOADING_COMPLETED, Enums.Events.IMAGE_LOAD_ERROR];

/** Calls the listener on every loading step of any volume; gives the unsubscribe. */
export function onVolumeLoad(listener: () => void): () => void {
  for (const event of events) eventTarget.addEventListener(event, listener);
  return () => {
    for (const event of events) eventTarget.removeEventListener(event, listener);
  };
}
