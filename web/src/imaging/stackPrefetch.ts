// Stack prefetching whose listener goes when it stops. The tools library's
// prefetch puts a cache-removal listener on the imaging event target each
// time it starts on an element, and its stop takes off a new function in
// place of that one, so every stack shown left a listener (and its element)
// behind. Here the listener a start added is kept and taken off at the stop.

import { Enums, eventTarget } from '@cornerstonejs/core';
import { utilities as toolUtilities } from '@cornerstonejs/tools';

const removal = Enums.Events.IMAGE_CACHE_IMAGE_REMOVED;
const startedListeners = new WeakMap<HTMLDivElement, EventListener[]>();

function removalListeners(): EventListener[] {
  const lists = (eventTarget as unknown as { listeners?: Record<string, EventListener[]> }).listeners;
  return [...(lists?.[removal] ?? [])];
}

function takeOffStartedListeners(element: HTMLDivElement): void {
  for (const listener of startedListeners.get(element) ?? []) eventTarget.removeEventListener(removal, listener);
  startedListeners.delete(element);
}

export function startPrefetch(element: HTMLDivElement): void {
  takeOffStartedListeners(element);
  const before = new Set(removalListeners());
  toolUtilities.stackPrefetch.enable(element);
  startedListeners.set(element, removalListeners().filter((listener) => !before.has(listener)));
}

export function stopPrefetch(element: HTMLDivElement): void {
  try {
    toolUtilities.stackPrefetch.disable(element);
  } catch {
    // an element that never prefetched
  }
  takeOffStartedListeners(element);
}
