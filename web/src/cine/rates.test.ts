import { describe, expect, it } from 'vitest';
import { nextCineRate } from './rates';

describe('the next cine rate', () => {
  it.each([
    [25, 1, 30],
    [25, -1, 24],
    [13, -1, 12],
    [13, 1, 15],
    [15, 1, 20],
    [15, -1, 12],
    [60, 1, 60],
    [2, -1, 2],
    [2, 1, 4],
    [1, 1, 2],
    // slower from below the table keeps the rate
    [1, -1, 1],
    [59, 1, 60],
    [59, -1, 40],
  ] as const)('from %i fps in direction %i is %i fps', (rate, direction, next) => expect(nextCineRate(rate, direction)).toBe(next));
});
