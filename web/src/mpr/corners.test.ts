import { describe, expect, it } from 'vitest';
import { windowToRange } from '../imaging/linearWindow';
import { planeWindowText } from './corners';

describe('planeWindowText', () => {
  it.each([
    ['a CT window in whole Hounsfield units', windowToRange(400, 40), 1, 'W 400 · L 40'],
    ['an RT dose in steps of 20 µGy', { lower: 0.8, upper: 1.25 - 0.00002 }, 0.00002, 'W 0.45 · L 1.03'],
    ['a PET window in SUV steps', windowToRange(6, 3, 0.001), 0.001, 'W 6 · L 3'],
    ['no range yet', undefined, 1, ''],
  ])('writes %s as the stack cell does', (_, range, step, text) => {
    expect(planeWindowText(range, step)).toBe(text);
  });
});
