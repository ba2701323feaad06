// Image coordinates of stored measurements: x along the rows (one per
// column step), y along the columns, with the centre of the first pixel at
// (0.5, 0.5). Each axis uses its own spacing: the horizontal step is the
// second value of Pixel Spacing, the vertical the first.

import type { Point2 } from './record';

export interface Plane {
  position: number[];
  /** Direction of increasing column index (along a row). */
  rowCosines: number[];
  /** Direction of increasing row index (down a column). */
  columnCosines: number[];
  /** Distance between rows (vertical step), Pixel Spacing[0]. */
  rowSpacing: number;
  /** Distance between columns (horizontal step), Pixel Spacing[1]. */
  columnSpacing: number;
}

const finite3 = (v: unknown): v is number[] => Array.isArray(v) && v.length >= 3 && v.slice(0, 3).every((n) => Number.isFinite(n));

export function worldToImage(plane: Plane, p: number[]): Point2 | undefined {
  if (!finite3(p)) return undefined;
  const { position: o, rowCosines: r, columnCosines: c } = plane;
  const d = [p[0] - o[0], p[1] - o[1], p[2] - o[2]];
  const x = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / plane.columnSpacing + 0.5;
  const y = (d[0] * c[0] + d[1] * c[1] + d[2] * c[2]) / plane.rowSpacing + 0.5;
  return Number.isFinite(x) && Number.isFinite(y) ? [x, y] : undefined;
}

export function imageToWorld(plane: Plane, [x, y]: Point2): [number, number, number] {
  const { position: o, rowCosines: r, columnCosines: c } = plane;
  const a = plane.columnSpacing * (x - 0.5);
  const b = plane.rowSpacing * (y - 0.5);
  return [o[0] + r[0] * a + c[0] * b, o[1] + r[1] * a + c[1] * b, o[2] + r[2] * a + c[2] * b];
}

/** A plane from the imaging library's image plane record; undefined without position and cosines. */
export function planeOf(module: Record<string, unknown> | undefined): Plane | undefined {
  if (!module) return undefined;
  const { imagePositionPatient, rowCosines, columnCosines, rowPixelSpacing, columnPixelSpacing } = module as Record<string, number[] | number | undefined>;
  if (!finite3(imagePositionPatient) || !finite3(rowCosines) || !finite3(columnCosines)) return undefined;
  const positive = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 1);
  return {
    position: imagePositionPatient,
    rowCosines,
    columnCosines,
    rowSpacing: positive(rowPixelSpacing),
    columnSpacing: positive(columnPixelSpacing),
  };
}
