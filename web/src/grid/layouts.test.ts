import { describe, expect, it, vi } from 'vitest';

let extended = false;
vi.mock('../shell/extendedDesktop', () => ({ isExtendedDesktop: () => extended }));

const { cellPlace, cellViewportId, defaultLayout, isFixedLayout, layoutOf, layouts, layoutUsageKey } = await import('./layouts');
const { middleIndex, thumbSwitch } = await import('./thumbChoice');

describe('layouts', () => {
  it.each([
    [1, 1, '1x1', '1', '1 ช่อง', 'layout-1'],
    [1, 2, '1x2', '1×2', '2 ช่อง ซ้าย-ขวา', 'layout-1x2'],
    [2, 2, '2x2', '2×2', '4 ช่อง (เช่น CT non-contrast, arterial, venous, delayed)', 'layout-2x2'],
    [4, 6, '4x6', '4×6', '24 ช่อง (4 แถว × 6 คอลัมน์)', 'layout-more'],
    [2, 3, '2x3', '2×3', '6 ช่อง (2 แถว × 3 คอลัมน์)', 'layout-more'],
    [3, 1, '3x1', '3×1', '3 ช่อง (3 แถว × 1 คอลัมน์)', 'layout-more'],
  ])('%d × %d is %s labelled %s', (rows, cols, key, label, title, icon) => {
    expect(layoutOf(rows, cols)).toEqual({ key, label, title, icon, rows, cols });
  });

  it('gives the table entry itself for a fixed size, and tells fixed from custom', () => {
    expect(layoutOf(2, 2)).toBe(layouts[4]);
    expect(isFixedLayout(layoutOf(1, 3))).toBe(true);
    expect(isFixedLayout(layoutOf(3, 3))).toBe(false);
    expect(layouts.map((l) => l.key)).toEqual(['1x1', '1x2', '2x1', '1x3', '2x2']);
  });

  it('starts with 2×2 on several monitors, else 1×2', () => {
    extended = false;
    expect(defaultLayout().key).toBe('1x2');
    extended = true;
    expect(defaultLayout().key).toBe('2x2');
  });

  it.each([
    [0, 3, false, 'cell-0-3', '2 / 1'],
    [4, 0, true, 'cell-4-0-empty', '1 / 1'],
    [1, 5, false, 'cell-1-5', '2 / 3'],
  ])('generation %d cell %d (empty %s) is %s at %s in a 3-column grid', (generation, index, empty, id, place) => {
    expect(cellViewportId(generation, index, empty)).toBe(id);
    expect(cellPlace(index, 3)).toBe(place);
  });

  it('counts a layout by its size', () => {
    expect(layoutUsageKey(layoutOf(1, 1))).toBe('layout.1x1');
    expect(layoutUsageKey(layoutOf(4, 6))).toBe('layout.4x6');
  });
});

describe('series thumbnail choice', () => {
  it.each([
    [1, 0],
    [2, 0],
    [3, 1],
    [4, 1],
    [5, 2],
    [100, 49],
  ])('%d images show index %d', (n, index) => {
    expect(middleIndex(n)).toBe(index);
  });

  const ids = (n: number) => Array.from({ length: n }, (_, i) => `pacs:${i}`);

  it.each([
    ['the middle is already shown', 'pacs:4', 9, 'keep'],
    ['the shown image is near the new middle', 'pacs:4', 12, 'later'],
    ['the shown image is far from the new middle', 'pacs:0', 40, 'now'],
    ['the shown image left the series', 'qmx:9', 9, 'now'],
    ['nothing was shown yet', undefined, 3, 'now'],
  ])('%s: %s', (_case, shown, n, decision) => {
    expect(thumbSwitch(shown, ids(n))).toBe(decision);
  });
});
