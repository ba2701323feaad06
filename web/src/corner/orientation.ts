// The orientation letters at the four edges of a viewport: which patient
// directions the screen's right and down point to, from the image's
// orientation (or, for projection images, its Patient Orientation), after
// the viewport's rotation and flips.

import type { Types } from '@cornerstonejs/core';

export type Vec3 = readonly [number, number, number];

export interface Markers {
  top: string;
  right: string;
  bottom: string;
  left: string;
}

/** A further direction counts when its component is more than this part of the vector's length. */
export const secondaryShare = 0.3;

const axisLetters: readonly [positive: string, negative: string][] = [
  ['L', 'R'],
  ['P', 'A'],
  ['H', 'F'],
];

const opposites: Record<string, string> = { L: 'R', R: 'L', A: 'P', P: 'A', H: 'F', F: 'H' };

/** Every L/R, A/P and H/F swapped. */
export function oppositeLetters(text: string): string {
  return [...text].map((c) => opposites[c] ?? c).join('');
}

/** The patient directions of a world vector, strongest first. */
export function directionLetters(v: Vec3): string {
  const length = Math.hypot(v[0], v[1], v[2]);
  if (!(length > 0)) return '';
  const order = [0, 1, 2].sort((a, b) => Math.abs(v[b]) - Math.abs(v[a]));
  let letters = '';
  order.forEach((axis, rank) => {
    const size = Math.abs(v[axis]);
    if (rank === 0 || size > secondaryShare * length) letters += axisLetters[axis][v[axis] > 0 ? 0 : 1];
  });
  return letters;
}

/** The two values of Patient Orientation, trimmed; undefined unless there are two. */
export function patientOrientationOf(value: unknown): [string, string] | undefined {
  const parts = Array.isArray(value) ? value.map((v) => String(v ?? '')) : typeof value === 'string' ? value.split('\\') : [];
  if (parts.length !== 2) return undefined;
  const [row, column] = parts.map((p) => p.trim());
  return [row, column];
}

function hasSixValues(value: unknown): boolean {
  if (Array.isArray(value)) return value.length === 6;
  return typeof value === 'string' && value.split('\\').length === 6;
}

/**
 * The letters for the screen's right and down vectors (world coordinates):
 * from the patient axes when the image has an orientation, else from the
 * Patient Orientation's row and column letters.
 */
export function markersFromVectors(right: Vec3, down: Vec3, metadata: Record<string, unknown>): Markers | undefined {
  let r: string;
  let b: string;
  if (hasSixValues(metadata.ImageOrientationPatient)) {
    r = directionLetters(right);
    b = directionLetters(down);
  } else {
    const po = patientOrientationOf(metadata.PatientOrientation);
    if (!po || po[0] === '' || po[1] === '') return undefined;
    const [rowLetter, columnLetter] = po;
    const letter = (v: Vec3) =>
      Math.abs(v[0]) >= Math.abs(v[1])
        ? v[0] > 0
          ? rowLetter
          : oppositeLetters(rowLetter)
        : v[1] > 0
          ? columnLetter
          : oppositeLetters(columnLetter);
    r = letter(right);
    b = letter(down);
  }
  if (r === '' || b === '') return undefined;
  return { top: oppositeLetters(b), right: r, bottom: b, left: oppositeLetters(r) };
}

type MarkerViewport = Pick<Types.IStackViewport, 'canvasToWorld' | 'canvas'>;

/** The letters of what the viewport shows now, or undefined. */
export function orientationMarkers(viewport: MarkerViewport, metadata: Record<string, unknown> | undefined): Markers | undefined {
  if (!metadata) return undefined;
  const cx = (viewport.canvas?.clientWidth ?? 0) / 2;
  const cy = (viewport.canvas?.clientHeight ?? 0) / 2;
  const centre = viewport.canvasToWorld([cx, cy]);
  const toRight = viewport.canvasToWorld([cx + 1, cy]);
  const below = viewport.canvasToWorld([cx, cy + 1]);
  if (![...centre, ...toRight, ...below].every(Number.isFinite)) return undefined;
  const right: Vec3 = [toRight[0] - centre[0], toRight[1] - centre[1], toRight[2] - centre[2]];
  const down: Vec3 = [below[0] - centre[0], below[1] - centre[1], below[2] - centre[2]];
  return markersFromVectors(right, down, metadata);
}
