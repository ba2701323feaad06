import { describe, expect, it } from 'vitest';
import { rangeToWindow, valueStep, windowToRange } from './linearWindow';
import type { ScaledImage } from './linearWindow';

const scaled = (scalingParameters: NonNullable<ScaledImage['preScale']>['scalingParameters']): ScaledImage => ({
  preScale: { scaled: true, scalingParameters },
});

describe('valueStep', () => {
  it.each<[string, ScaledImage | undefined, number]>([
    ['no image', undefined, 1],
    ['stored values shown as they are', { preScale: { scaled: false, scalingParameters: { rescaleSlope: 0.5 } } }, 1],
    ['a CT shifted by its intercept', scaled({ modality: 'CT', rescaleSlope: 1 }), 1],
    ['an RT dose by its Dose Grid Scaling, whatever its slope', scaled({ modality: 'RTDOSE', rescaleSlope: 1, doseGridScaling: 2e-5 }), 2e-5],
    ['an RT dose without a grid scaling by its slope', scaled({ modality: 'RTDOSE', rescaleSlope: 0.5 }), 0.5],
    ['an MR with a rescale slope', scaled({ modality: 'MR', rescaleSlope: 2.3 }), 2.3],
    ['a PET in SUV: slope times the SUV factor', scaled({ modality: 'PT', rescaleSlope: 0.25, suvbw: 0.002 }), 0.0005],
    ['a negative slope by its size', scaled({ modality: 'MR', rescaleSlope: -2 }), 2],
    ['a slope of 0 is no step', scaled({ modality: 'MR', rescaleSlope: 0 }), 1],
  ])('%s', (_, image, step) => {
    expect(valueStep(image)).toBeCloseTo(step, 12);
  });
});

describe('a window in steps of the values', () => {
  it.each([
    // what, step, ww, wl, lower, upper
    ['a CT window (the integer window)', 1, 400, 40, -160, 239],
    ['a dose grid of 20 µGy', 2e-5, 0.45002, 1.02501, 0.8, 1.25],
    ['an MR slope of 2.5', 2.5, 1000, 500, 0, 997.5],
  ])('%s: W %d · L %d covers %d to %d, and back', (_, step, ww, wl, lower, upper) => {
    const range = windowToRange(ww, wl, step);
    expect(range.lower).toBeCloseTo(lower, 9);
    expect(range.upper).toBeCloseTo(upper, 9);
    const back = rangeToWindow({ lower, upper }, step);
    expect(back.ww).toBeCloseTo(ww, 9);
    expect(back.wl).toBeCloseTo(wl, 9);
  });

  it('takes a width below one step as one step: the range never turns over', () => {
    expect(windowToRange(0.00001, 1, 2e-5)).toEqual(windowToRange(2e-5, 1, 2e-5));
    const { lower, upper } = windowToRange(0.3, 1, 1);
    expect(upper).toBe(lower);
  });
});
