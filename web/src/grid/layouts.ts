// Grid layouts: five fixed ones and custom ones up to 4 rows × 6 columns,
// the default layout, and the identifiers of the cells' viewports.

import { isExtendedDesktop } from '../shell/extendedDesktop';

export interface Layout {
  /** "{rows}x{cols}". */
  key: string;
  /** "{rows}×{cols}"; the single cell is "1". */
  label: string;
  title: string;
  /** Icon name in the icon table. */
  icon: string;
  rows: number;
  cols: number;
}

export const maxRows = 4;
export const maxCols = 6;

export const layouts: readonly Layout[] = [
  { key: '1x1', label: '1', title: '1 ช่อง', icon: 'layout-1', rows: 1, cols: 1 },
  { key: '1x2', label: '1×2', title: '2 ช่อง ซ้าย-ขวา', icon: 'layout-1x2', rows: 1, cols: 2 },
  { key: '2x1', label: '2×1', title: '2 ช่อง บน-ล่าง', icon: 'layout-2x1', rows: 2, cols: 1 },
  { key: '1x3', label: '1×3', title: '3 ช่อง ซ้าย-ขวา (เช่น CT หลาย phase)', icon: 'layout-1x3', rows: 1, cols: 3 },
  { key: '2x2', label: '2×2', title: '4 ช่อง (เช่น CT non-contrast, arterial, venous, delayed)', icon: 'layout-2x2', rows: 2, cols: 2 },
];

/** The table's entry for this size, else the custom layout (rows 1 to 4, columns 1 to 6). */
export function layoutOf(rows: number, cols: number): Layout {
  const r = Math.min(maxRows, Math.max(1, Math.floor(rows) || 1));
  const c = Math.min(maxCols, Math.max(1, Math.floor(cols) || 1));
  const fixed = layouts.find((l) => l.rows === r && l.cols === c);
  if (fixed) return fixed;
  return { key: `${r}x${c}`, label: `${r}×${c}`, title: `${r * c} ช่อง (${r} แถว × ${c} คอลัมน์)`, icon: 'layout-more', rows: r, cols: c };
}

export function isFixedLayout(layout: Layout): boolean {
  return layouts.some((l) => l.key === layout.key);
}

/** 2×2 on a desktop of several monitors, else 1×2. */
export function defaultLayout(): Layout {
  return isExtendedDesktop() ? layouts[4] : layouts[1];
}

/** "cell-{generation}-{index}", with "-empty" for a cell that shows no series. */
export function cellViewportId(generation: number, index: number, empty: boolean): string {
  return `cell-${generation}-${index}${empty ? '-empty' : ''}`;
}

/** The CSS grid area "{row} / {column}" of cell n (row by row, from 1). */
export function cellPlace(index: number, cols: number): string {
  return `${Math.floor(index / cols) + 1} / ${(index % cols) + 1}`;
}

/** The usage key counted on a layout change. */
export function layoutUsageKey(layout: Layout): string {
  return `layout.${layout.rows}x${layout.cols}`;
}
