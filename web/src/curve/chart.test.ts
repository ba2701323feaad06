import { describe, expect, it } from 'vitest';
import { chartLayout, formatCurveValue, shortLabel } from './chart';

describe('the time-curve chart', () => {
  it.each([
    [-120.46, '-120'],
    [99.96, '100.0'],
    [12.34, '12.3'],
    [100, '100'],
  ])('shows %d as %s', (value, text) => expect(formatCurveValue(value)).toBe(text));

  it('draws equal values as a flat line in the middle of the plot', () => {
    const { points, grid } = chartLayout([7, 7, 7]);
    expect(points.map((p) => p.y)).toEqual([102, 102, 102]);
    expect(points.map((p) => p.x)).toEqual([46, 206, 366]);
    expect(grid.map((g) => g.value)).toEqual([7, 7, 7]);
  });

  it('labels every third of 20 points, the first at the start and the last at the end', () => {
    const { axis } = chartLayout(Array.from({ length: 20 }, (_, k) => k));
    expect(axis.map((a) => a.index)).toEqual([0, 3, 6, 9, 12, 15, 18]);
    expect(axis[0].anchor).toBe('start');
    expect(chartLayout([1, 2, 3]).axis.map((a) => a.anchor)).toEqual(['start', 'middle', 'end']);
  });

  it('cuts labels longer than 12 characters', () => {
    expect(shortLabel('Arterial phase 2')).toBe('Arterial ph…');
    expect(shortLabel('Phase 12 art')).toBe('Phase 12 art');
  });
});
