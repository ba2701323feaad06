import { describe, expect, it } from 'vitest';
import { currentWindow, rangeToWindow, setWindow, windowStep, windowToRange } from './windowing';
import type { WindowViewport } from './windowing';
import type { ScaledImage } from '../imaging/linearWindow';

function fakeViewport(voiRange?: { lower: number; upper: number }, image?: ScaledImage) {
  const state = { voiRange, renders: 0 };
  const viewport = {
    getCornerstoneImage: () => image,
    getProperties: () => ({ voiRange: state.voiRange }),
    setProperties: (p: { voiRange?: { lower: number; upper: number } }) => {
      if (p.voiRange) state.voiRange = p.voiRange;
    },
    render: () => {
      state.renders++;
    },
  } as unknown as WindowViewport;
  return { viewport, state };
}

describe('linear window', () => {
  it.each([
    // ww, wl, lower, upper
    [400, 40, -160, 239],
    [80, 40, 0, 79],
    [1, 100, 99.5, 99.5],
    [2, 0, -1, 0],
    [1500, -600, -1350, 149],
    [4096, 0, -2048, 2047],
  ])('W %d L %d is the range %d to %d', (ww, wl, lower, upper) => {
    expect(windowToRange(ww, wl)).toEqual({ lower, upper });
    expect(rangeToWindow({ lower, upper })).toEqual({ ww, wl });
  });

  it.each([
    [400, 40],
    [1, -1024],
    [2700, 900],
    [12.5, 3.25],
    [200000, -100000],
  ])('setWindow then currentWindow gives W %d L %d back', (ww, wl) => {
    const { viewport, state } = fakeViewport();
    setWindow(viewport, ww, wl);
    expect(currentWindow(viewport)).toEqual({ ww, wl });
    expect(state.renders).toBe(1);
  });

  it.each([0.5, 0.01, 0, -10])('a width of %d is drawn as width 1 and reads back as 1 (the range never turns over)', (ww) => {
    const { viewport, state } = fakeViewport();
    setWindow(viewport, ww, 40);
    expect(state.voiRange!.upper).toBeGreaterThanOrEqual(state.voiRange!.lower);
    expect(currentWindow(viewport)).toEqual({ ww: 1, wl: 40 });
  });

  it('reads and sets the window of an RT dose in gray, not in whole grays', () => {
    const dose: ScaledImage = { preScale: { scaled: true, scalingParameters: { modality: 'RTDOSE', doseGridScaling: 2e-5 } } };
    // the engine's window over the values 0.80 to 1.25 Gy
    const { viewport, state } = fakeViewport({ lower: 0.8, upper: 1.25 }, dose);
    expect(currentWindow(viewport)!.ww).toBeCloseTo(0.45, 4);
    expect(currentWindow(viewport)!.wl).toBeCloseTo(1.025, 4);
    // a typed W 0.3 · L 1 draws 0.85 to 1.15 Gy and reads back as typed
    setWindow(viewport, 0.3, 1);
    expect(state.voiRange!.lower).toBeCloseTo(0.85, 4);
    expect(state.voiRange!.upper).toBeCloseTo(1.15, 4);
    expect(currentWindow(viewport)!.ww).toBeCloseTo(0.3, 9);
    expect(currentWindow(viewport)!.wl).toBeCloseTo(1, 9);
  });

  it('reads an upside-down range by its width', () => {
    expect(rangeToWindow({ lower: 100, upper: -99 })).toEqual({ ww: 200, wl: 1 });
  });

  it('gives no window without a VOI range and ignores a window that is not a number', () => {
    const { viewport, state } = fakeViewport();
    expect(currentWindow(viewport)).toBeUndefined();
    expect(currentWindow(undefined)).toBeUndefined();
    setWindow(viewport, Number.NaN, 40);
    expect(state.voiRange).toBeUndefined();
    expect(state.renders).toBe(0);
  });
});

describe('windowStep', () => {
  it.each([
    // multiplier, width, step
    [1, 400, 1],
    [4, 400, 1.6],
    [4, 10, 0.2],
    [0.1, 1000, 0.1],
    [4, 0, 0.2],
  ])('multiplier %d and width %d step by %d', (multiplier, width, step) => {
    expect(windowStep(multiplier, width)).toBeCloseTo(step, 10);
  });
});
