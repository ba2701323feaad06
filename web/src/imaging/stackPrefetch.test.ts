// The tools library's prefetch, as it behaves: a start adds a new closure as
// the cache-removal listener, a stop removes another new closure (so nothing).
import { Enums, eventTarget } from '@cornerstonejs/core';
import { describe, expect, it, vi } from 'vitest';

vi.mock('@cornerstonejs/tools', () => {
  const handlerFor = (element: HTMLDivElement) => () => void element;
  return {
    utilities: {
      stackPrefetch: {
        enable: (element: HTMLDivElement) => eventTarget.addEventListener(Enums.Events.IMAGE_CACHE_IMAGE_REMOVED, handlerFor(element)),
        disable: (element: HTMLDivElement) => eventTarget.removeEventListener(Enums.Events.IMAGE_CACHE_IMAGE_REMOVED, handlerFor(element)),
      },
    },
  };
});

const { startPrefetch, stopPrefetch } = await import('./stackPrefetch');

const removalListeners = () =>
  (eventTarget as unknown as { listeners: Record<string, unknown[]> }).listeners[Enums.Events.IMAGE_CACHE_IMAGE_REMOVED]?.length ?? 0;

describe('stack prefetch', () => {
  it('leaves no cache-removal listener behind, however often a stack starts and stops', () => {
    const before = removalListeners();
    const cells = [{}, {}] as HTMLDivElement[];
    for (let round = 0; round < 5; round++) {
      // a new stack in a cell restarts its prefetch without a stop in between
      for (const cell of cells) startPrefetch(cell);
      for (const cell of cells) startPrefetch(cell);
      expect(removalListeners()).toBe(before + cells.length);
      for (const cell of cells) stopPrefetch(cell);
      expect(removalListeners()).toBe(before);
    }
  });
});
