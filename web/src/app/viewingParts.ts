// The parts of the stack viewer that the application frame builds on: the
// grid layouts, the question dialog, the progress bar and the engine's
// teardown. The viewer modules provide them; until they are merged this
// file holds the few definitions the frame needs, with the same names.

/** One arrangement of the viewport grid. */
export interface Layout {
  key: string;
  label: string;
  title: string;
  icon: string;
  rows: number;
  cols: number;
}

export const layouts: Layout[] = [
  { key: '1x1', label: '1', title: '1 ช่อง', icon: 'layout-1', rows: 1, cols: 1 },
  { key: '1x2', label: '1×2', title: '2 ช่อง ซ้าย-ขวา', icon: 'layout-1x2', rows: 1, cols: 2 },
  { key: '2x1', label: '2×1', title: '2 ช่อง บน-ล่าง', icon: 'layout-2x1', rows: 2, cols: 1 },
  { key: '1x3', label: '1×3', title: '3 ช่อง ซ้าย-ขวา (เช่น CT หลาย phase)', icon: 'layout-1x3', rows: 1, cols: 3 },
  { key: '2x2', label: '2×2', title: '4 ช่อง (เช่น CT non-contrast, arterial, venous, delayed)', icon: 'layout-2x2', rows: 2, cols: 2 },
];

export function layoutOf(rows: number, cols: number): Layout {
  return (
    layouts.find((l) => l.rows === rows && l.cols === cols) ?? {
      key: `${rows}x${cols}`,
      label: `${rows}×${cols}`,
      title: `${rows * cols} ช่อง (${rows} แถว × ${cols} คอลัมน์)`,
      icon: 'layout-more',
      rows,
      cols,
    }
  );
}
