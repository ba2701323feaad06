import { describe, expect, it } from 'vitest';
import { dsaId, dsaPossible, dsaSource, isDsaId, isGreyscale } from './ids';
import { registerShift, subtractFrames, subtractionWidth, valueRange } from './pixels';

/** A deterministic textured field (no flat areas). */
const texture = (x: number, y: number) => {
  const h = Math.sin(x * 12.9898 + y * 78.233) * 43758.5453;
  return Math.round((h - Math.floor(h)) * 200) + ((x * 7 + y * 3) % 50);
};

/**
 * A frame of the field moved by (dx, dy): frame(x, y) = field(x − dx, y − dy),
 * with a little noise when asked; collimated, only a disc in the middle
 * (an eighth of the frame) is open.
 */
function frame(width: number, height: number, dx = 0, dy = 0, collimated = false, noise = 0): Float32Array {
  const out = new Float32Array(width * height);
  const r = Math.min(width, height) * 0.2;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      // The collimator's black border stays where it is when the patient moves.
      const outside = collimated && (x - width / 2) ** 2 + (y - height / 2) ** 2 > r * r;
      out[y * width + x] = outside ? 0 : texture(x - dx, y - dy) + 100 + (noise ? ((x * 31 + y * 17) % 7) - 3 : 0);
    }
  }
  return out;
}

describe('subtraction ids', () => {
  it('round-trips a frame id and tells subtraction ids apart', () => {
    const id = dsaId('qmx:7?frame=3');
    expect(id).toBe('dsa:qmx%3A7%3Fframe%3D3');
    expect([isDsaId(id), isDsaId('qmx:7?frame=3')]).toEqual([true, false]);
    expect(dsaSource(id)).toBe('qmx:7?frame=3');
  });

  it.each([
    ['qmx:1?frame=2', 30, true],
    ['qmx:1', 30, false],
    ['qmx:1?frame=1', 1, false],
  ])('%s with %i frames in the series: possible %s', (id, frames, possible) => expect(dsaPossible(id, frames)).toBe(possible));

  it.each([
    [{ SamplesPerPixel: 1, PhotometricInterpretation: 'MONOCHROME2' }, true],
    [{ PhotometricInterpretation: 'MONOCHROME1' }, true],
    [{ SamplesPerPixel: 3, PhotometricInterpretation: 'RGB' }, false],
    [{ SamplesPerPixel: 3, PhotometricInterpretation: 'YBR_FULL_422' }, false],
    [{ SamplesPerPixel: 1, PhotometricInterpretation: 'PALETTE COLOR' }, false],
  ])('subtracts %j: %s', (metadata, grey) => expect(isGreyscale(metadata)).toBe(grey));
});

describe('subtracting frames', () => {
  it('gives zeros and the width 1.6 for the mask itself', () => {
    const mask = frame(16, 12);
    const out = subtractFrames(mask, mask, 16, 12, 0, 0);
    const { min, max } = valueRange(out);
    expect([min, max]).toEqual([0, 0]);
    expect(subtractionWidth(min, max)).toBe(1.6);
  });

  it('leaves the columns without a shifted mask pixel at 0', () => {
    const live = new Float32Array(6 * 4).fill(10);
    const mask = new Float32Array(6 * 4).fill(3);
    const out = subtractFrames(live, mask, 6, 4, 2, 0);
    for (let y = 0; y < 4; y++) expect([...out.slice(y * 6, y * 6 + 6)]).toEqual([0, 0, 7, 7, 7, 7]);
  });

  it('compares live (x, y) with the mask at (x − dx, y − dy)', () => {
    const mask = frame(20, 20);
    const live = frame(20, 20, 3, -2);
    const out = subtractFrames(live, mask, 20, 20, 3, -2);
    // Wherever the shifted mask exists the moved field cancels out.
    for (let y = 0; y < 18; y++) for (let x = 3; x < 20; x++) expect(out[y * 20 + x]).toBe(0);
  });
});

describe('finding the mask shift', () => {
  it.each([
    ['a plain frame', false],
    ['a collimated frame with black borders', true],
  ])('finds the shift of %s moved 3 columns right and 2 rows up', (_name, collimated) => {
    const mask = frame(96, 96, 0, 0, collimated);
    const live = frame(96, 96, 3, -2, collimated, 1);
    expect(registerShift(live, mask, 96, 96)).toEqual({ dx: 3, dy: -2 });
  });

  it('keeps no shift for identical and for flat frames, and for a frame too small to sample', () => {
    const still = frame(64, 64, 0, 0, true);
    expect(registerShift(still, still, 64, 64)).toEqual({ dx: 0, dy: 0 });
    const flat = new Float32Array(64 * 64).fill(5);
    expect(registerShift(flat, flat, 64, 64)).toEqual({ dx: 0, dy: 0 });
    expect(registerShift(new Float32Array(100), new Float32Array(100), 10, 10)).toEqual({ dx: 0, dy: 0 });
  });
});
