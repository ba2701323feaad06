import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { drawingWaitMs, loadingWaitMs, maxLagMs, WheelSteps } from './wheelSteps';

/** A stack of `count` images at `at` (those in `loading` not yet loaded); records every image it was moved to. */
function stack(count: number, at = 0, loading = new Set<number>(), clock = { ms: 0 }) {
  const shown: number[] = [];
  const position = { at };
  const steps = new WheelSteps(
    (direction) => {
      const next = position.at + direction;
      if (next < 0 || next >= count) return false;
      position.at = next;
      shown.push(next);
      return { loaded: !loading.has(next) };
    },
    (direction) => (direction > 0 ? count - 1 - position.at : position.at),
    () => clock.ms,
  );
  return { steps, shown, position };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('wheel steps', () => {
  it('gives the first step at once and each further one after the image before it is drawn, so no image is passed over', () => {
    const { steps, shown, position } = stack(10);
    steps.add(1);
    steps.add(1);
    steps.add(1);
    expect(shown).toEqual([1]);
    steps.drawn();
    expect(shown).toEqual([1, 2]);
    steps.drawn();
    steps.drawn();
    steps.drawn();
    expect(shown).toEqual([1, 2, 3]);
    expect(position.at).toBe(3);
    expect(steps.waitingSteps).toBe(0);
  });

  it.each([
    ['down 5, up 2 while drawing', [5, -2], 0, 3, [1, 2, 3]],
    ['up past the first image', [-3], 1, 0, [0]],
    ['down past the last image, then back one', [4, -1], 7, 8, [8]],
    ['there and back to the start', [3, -3], 4, 4, [5, 4]],
  ])('%s ends where the wheel put it', (_name, turns, start, end, path) => {
    const { steps, shown, position } = stack(10, start);
    for (const turn of turns) steps.add(turn);
    for (let i = 0; i < 20; i++) steps.drawn();
    expect(position.at).toBe(end);
    expect(shown).toEqual(path);
  });

  it('waits out a slow frame, but lets the wheel run ahead of images still loading', () => {
    const { steps, shown } = stack(10, 0, new Set([2, 3]));
    steps.add(4);
    expect(shown).toEqual([1]);
    vi.advanceTimersByTime(drawingWaitMs - 1);
    expect(shown).toEqual([1]);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual([1, 2]);
    vi.advanceTimersByTime(loadingWaitMs);
    expect(shown).toEqual([1, 2, 3]);
    vi.advanceTimersByTime(loadingWaitMs);
    expect(shown).toEqual([1, 2, 3, 4]);
    vi.advanceTimersByTime(drawingWaitMs);
    expect(shown).toEqual([1, 2, 3, 4]);
  });

  it('passes over the oldest waiting steps when the frames could not draw them soon, and ends where the wheel put it', () => {
    const clock = { ms: 0 };
    const { steps, shown, position } = stack(100, 0, new Set(), clock);
    const frameMs = 100; // a slow screen: three frames within the lag allowed
    const drawAfter = () => {
      clock.ms += frameMs;
      steps.drawn();
    };
    steps.add(1);
    drawAfter();
    // a fast turn of 20 steps while one frame draws
    steps.add(1);
    for (let i = 0; i < 19; i++) steps.add(1);
    drawAfter();
    const mayWait = Math.floor(maxLagMs / frameMs);
    expect(steps.waitingSteps).toBe(mayWait - 1);
    while (steps.waitingSteps !== 0) drawAfter();
    drawAfter();
    expect(position.at).toBe(21);
    // every image given was either drawn or passed over on the way, in order
    expect(shown).toEqual(Array.from({ length: 21 }, (_, i) => i + 1));
  });

  it('drops the steps not yet given when cancelled', () => {
    const { steps, shown } = stack(10);
    steps.add(4);
    steps.cancel();
    steps.drawn();
    vi.advanceTimersByTime(drawingWaitMs * 3);
    expect(shown).toEqual([1]);
  });
});
