// The orientation letters of a viewport: which patient direction lies at
// each edge of the screen, from the image's orientation (or its Patient
// Orientation text) and the viewport's camera, so rotation and flips follow.

import type { Types } from '@cornerstonejs/core';
import { imaging } from '../registry/imaging';
import { baseImageId } from '../registry/imageIds';

export interface Markers {
  top: string;
  right: string;
  bottom: string;
  left: string;
}

type Vec3 = [number, number, number];

const opposites: Record<string, string> = { L: 'R', R: 'L', A: 'P', P: 'A', H: 'F', F: 'H' };

export const oppositeLetters = (text: string) =>
  text
    .split('')
    .map((c) => opposites[c] ?? c)
    .join('');

/** The letters of a direction in patient coordinates: strongest first, weak components (≤ 0.3 of the length) left out. */
export function directionLetters(v: Vec3): string {
  const length = Math.hypot(v[0], v[1], v[2]);
  if (!(length > 0)) return '';
  const parts = [
    { m: Math.abs(v[0]), c: v[0] > 0 ? 'L' : 'R' },
    { m: Math.abs(v[1]), c: v[1] > 0 ? 'P' : 'A' },
    { m: Math.abs(v[2]), c: v[2] > 0 ? 'H' : 'F' },
  ].sort((a, b) => b.m - a.m);
  return parts
    .filter((p, i) => i === 0 || p.m > 0.3 * length)
    .map((p) => p.c)
    .join('');
}

function valuesOf(value: unknown): string[] {
  if (Array.isArray(value)) return value.map((v) => String(v ?? '').trim());
  if (typeof value === 'string') return value.split('\\').map((v) => v.trim());
  return [];
}

/** The letters from Patient Orientation (row and column directions) for a screen vector in image axes. */
function patientOrientationLetter(v: Vec3, row: string, column: string): string {
  if (Math.abs(v[0]) >= Math.abs(v[1])) return v[0] > 0 ? row : oppositeLetters(row);
  return v[1] > 0 ? column : oppositeLetters(column);
}

/** The screen's right and down vectors in world coordinates, one canvas pixel long. */
function screenVectors(viewport: Pick<Types.IViewport, 'canvas' | 'canvasToWorld'>): { right: Vec3; down: Vec3 } | undefined {
  const canvas = viewport.canvas;
  const cx = (canvas?.clientWidth ?? 0) / 2;
  const cy = (canvas?.clientHeight ?? 0) / 2;
  try {
    const c = viewport.canvasToWorld([cx, cy]);
    const r = viewport.canvasToWorld([cx + 1, cy]);
    const d = viewport.canvasToWorld([cx, cy + 1]);
    const sub = (a: Types.Point3, b: Types.Point3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
    return { right: sub(r, c), down: sub(d, c) };
  } catch {
    return undefined;
  }
}

/** The four letters for the viewport with this metadata, or undefined when they cannot be told. */
export function orientationMarkers(viewport: Pick<Types.IViewport, 'canvas' | 'canvasToWorld'>, metadata: Record<string, unknown> | undefined): Markers | undefined {
  const vectors = screenVectors(viewport);
  if (!vectors || !metadata) return undefined;
  let right = '';
  let bottom = '';
  const iop = valuesOf(metadata.ImageOrientationPatient).map(Number);
  if (iop.length === 6 && iop.every(Number.isFinite)) {
    right = directionLetters(vectors.right);
    bottom = directionLetters(vectors.down);
  } else {
    const [row, column] = valuesOf(metadata.PatientOrientation);
    if (!row || !column) return undefined;
    // World points of a stack image without a plane are its pixel axes.
    right = patientOrientationLetter(vectors.right, row, column);
    bottom = patientOrientationLetter(vectors.down, row, column);
  }
  if (!right || !bottom) return undefined;
  return { top: oppositeLetters(bottom), right, bottom, left: oppositeLetters(right) };
}

/** The letters of the viewport's current image. */
export function markersOf(viewport: Types.IViewport): Markers | undefined {
  const imageId = (viewport as Partial<Types.IStackViewport>).getCurrentImageId?.();
  if (!imageId) return undefined;
  return orientationMarkers(viewport, imaging().naturalized(baseImageId(imageId)));
}
