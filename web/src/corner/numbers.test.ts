import { describe, expect, it } from 'vitest';
import { windowText } from './numbers';

describe('the window line of the corner text', () => {
  it.each([
    ['a CT window', 400, 40, 'W 400 · L 40'],
    ['a CT window after a drag', 401.37, 39.6, 'W 401 · L 40'],
    ['a narrow brain window', 80, 40, 'W 80 · L 40'],
    ['a width of exactly 10', 10, 5.5, 'W 10 · L 6'],
    ['SUV', 5, 2.5, 'W 5 · L 2.5'],
    // The drawn window 0.795–1.254 Gy of an RT dose.
    ['an RT dose in gray', 1.254 - 0.795, (1.254 + 0.795) / 2, 'W 0.46 · L 1.02'],
    ['a window of thousandths', 0.0042, 0.0105, 'W 0.0042 · L 0.0105'],
    ['a negative level', 0.5, -0.25, 'W 0.5 · L -0.25'],
    ['a window of no width', 0, 1.0245, 'W 0 · L 1'],
  ])('%s', (_name, width, level, text) => {
    expect(windowText(width, level)).toBe(text);
  });
});
