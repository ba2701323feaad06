// What the imaging engine holds at one moment, for automation: what a closed
// view or study held must show up here as given back.

import { cache, eventTarget } from '@cornerstonejs/core';
import { annotation, SynchronizerManager, ToolGroupManager } from '@cornerstonejs/tools';
import { existingEngine } from './engine';

export interface LiveResources {
  /** Volumes in the image cache. */
  volumes: number;
  /** Viewports of the engine. */
  viewports: number;
  /** Bytes of decoded images in the image cache. */
  cachedBytes: number;
  toolGroups: number;
  synchronizers: number;
  /** Listeners on the imaging library's event target. */
  listeners: number;
  annotations: number;
}

export function liveResources(): LiveResources {
  const lists = Object.values((eventTarget as unknown as { listeners?: Record<string, unknown[]> }).listeners ?? {});
  return {
    volumes: cache.getVolumes().length,
    viewports: existingEngine()?.getViewports().length ?? 0,
    cachedBytes: cache.getCacheSize(),
    toolGroups: ToolGroupManager.getAllToolGroups().length,
    synchronizers: SynchronizerManager.getAllSynchronizers().length,
    listeners: lists.reduce((n, list) => n + list.length, 0),
    annotations: annotation.state.getAllAnnotations().length,
  };
}
