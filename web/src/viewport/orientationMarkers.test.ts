import { describe, expect, it } from 'vitest';
import { directionLetters, orientationMarkers } from './orientationMarkers';

type Vec3 = [number, number, number];

const axial = [1, 0, 0, 0, 1, 0];

function rad(deg: number) {
  return (deg * Math.PI) / 180;
}

/**
 * A viewport showing an image whose rows run along `row` and columns along
 * `column`, turned clockwise on the screen by `rotation` degrees and perhaps
 * flipped left to right, as the rendering engine's camera does.
 */
function viewportOf(row: Vec3, column: Vec3, rotation = 0, flipH = false) {
  const c = Math.cos(rad(rotation));
  const s = Math.sin(rad(rotation));
  const sign = flipH ? -1 : 1;
  const right = row.map((r, i) => sign * (c * r - s * column[i]));
  const down = row.map((r, i) => s * r + c * column[i]);
  return {
    canvas: { clientWidth: 200, clientHeight: 100 } as HTMLCanvasElement,
    canvasToWorld: ([x, y]: number[]) => [0, 1, 2].map((i) => 10 + x * right[i] + y * down[i]) as [number, number, number],
  };
}

function cosines(iop: number[]): [Vec3, Vec3] {
  return [iop.slice(0, 3) as unknown as Vec3, iop.slice(3) as unknown as Vec3];
}

describe('orientation letters', () => {
  it.each([
    ['axial', axial, 0, false, { top: 'A', right: 'L', bottom: 'P', left: 'R' }],
    ['axial turned 90°', axial, 90, false, { top: 'R', right: 'A', bottom: 'L', left: 'P' }],
    ['axial turned 270°', axial, 270, false, { top: 'L', right: 'P', bottom: 'R', left: 'A' }],
    ['axial flipped', axial, 0, true, { top: 'A', right: 'R', bottom: 'P', left: 'L' }],
    ['coronal', [1, 0, 0, 0, 0, -1], 0, false, { top: 'H', right: 'L', bottom: 'F', left: 'R' }],
    ['sagittal', [0, 1, 0, 0, 0, -1], 0, false, { top: 'H', right: 'P', bottom: 'F', left: 'A' }],
    ['rows 30° towards posterior', [Math.cos(rad(30)), Math.sin(rad(30)), 0, -Math.sin(rad(30)), Math.cos(rad(30)), 0], 0, false, { top: 'AL', right: 'LP', bottom: 'PR', left: 'RA' }],
    ['rows 10° towards posterior', [Math.cos(rad(10)), Math.sin(rad(10)), 0, -Math.sin(rad(10)), Math.cos(rad(10)), 0], 0, false, { top: 'A', right: 'L', bottom: 'P', left: 'R' }],
  ])('%s', (_name, iop, rotation, flip, expected) => {
    const [row, column] = cosines(iop);
    expect(orientationMarkers(viewportOf(row, column, rotation, flip), { ImageOrientationPatient: iop })).toEqual(expected);
  });

  it.each([
    ['row and column letters', ['P', 'F'], 0, false, { top: 'H', right: 'P', bottom: 'F', left: 'A' }],
    ['as text, flipped', 'L\\ F ', 0, true, { top: 'H', right: 'R', bottom: 'F', left: 'L' }],
    ['turned 90°', ['A', 'FR'], 90, false, { top: 'P', right: 'HL', bottom: 'A', left: 'FR' }],
    ['an empty value', ['', 'F'], 0, false, undefined],
    ['one value', ['L'], 0, false, undefined],
  ])('projection image without orientation: %s', (_name, po, rotation, flip, expected) => {
    expect(orientationMarkers(viewportOf([1, 0, 0], [0, 1, 0], rotation, flip), { PatientOrientation: po })).toEqual(expected);
  });

  it('shows no letters without orientation data', () => {
    expect(orientationMarkers(viewportOf([1, 0, 0], [0, 1, 0]), {})).toBeUndefined();
    expect(orientationMarkers(viewportOf([1, 0, 0], [0, 1, 0]), undefined)).toBeUndefined();
  });

  it('keeps every direction above 0.3 of the length, strongest first', () => {
    expect(directionLetters([-0.2, 0.5, -0.9])).toBe('FP');
    expect(directionLetters([0.6, -0.6, 0.55])).toBe('LAH');
    expect(directionLetters([0, 0, 0])).toBe('');
  });
});
