import { describe, expect, it } from 'vitest';
import { isClickStub } from './drawing';
import { fineMultiplier } from './fineWindowLevel';
import { windowToRange } from '../viewport/windowing';

describe('W/L drag step', () => {
  it.each([
    ['no window: the library step', 4, undefined, 4],
    ['no library step: 4', undefined, undefined, 4],
    ['a brain window of 80 on a CT range: much finer', 4, windowToRange(80, 40), 0.32],
    ['a very narrow window: never below 5 % of the step', 4, windowToRange(10, 40), 0.2],
    ['a wide window: the library step', 4, windowToRange(2000, 0), 4],
  ])('%s', (_name, base, range, step) => {
    expect(fineMultiplier(base, range)).toBeCloseTo(step, 6);
  });
});

describe('click stubs', () => {
  it.each([
    ['two clicks on one spot', [[10, 10], [12, 15]], true],
    ['a point 8 pixels away', [[0, 0], [8, 0]], true],
    ['a real line', [[0, 0], [9, 0]], false],
    ['a later point far away', [[0, 0], [1, 1], [30, 0]], false],
    ['no points', [], false],
  ])('%s', (_name, points, stub) => {
    expect(isClickStub(points as [number, number][])).toBe(stub);
  });
});
