// The rules of pixel-size calibration that need no imaging library: which
// projection radiographs are corrected for magnification and the spacing of
// a calibration by a known length.

import type { Calibration } from './record';

const projectionSuffixes = ['1', '1.1', '1.1.1', '1.2', '1.2.1', '1.3', '1.3.1', '12.1', '12.1.1', '12.2', '12.2.1', '12.3'];
export const projectionSopClasses: ReadonlySet<string> = new Set(projectionSuffixes.map((s) => `1.2.840.10008.5.1.4.1.1.${s}`));

type Metadata = Record<string, unknown>;

function numbers(value: unknown): number[] {
  const list = Array.isArray(value) ? value : value === undefined || value === null ? [] : String(value).split('\\');
  return list.map((v) => Number(v));
}

function firstNumber(value: unknown): number {
  const n = numbers(value)[0];
  return Number.isFinite(n) ? n : 0;
}

const text = (v: unknown) => (Array.isArray(v) ? String(v[0] ?? '') : v === undefined || v === null ? '' : String(v)).trim();

/**
 * The magnification-corrected spacing of a projection radiograph: the
 * Pixel Spacing values (row, column) when the object says its detector
 * spacing was corrected for magnification; undefined when the loader's own
 * record stands.
 */
export function magnificationSpacing(meta: Metadata): Calibration | undefined {
  if (!projectionSopClasses.has(text(meta.SOPClassUID))) return undefined;
  const type = text(meta.PixelSpacingCalibrationType).toUpperCase();
  if (type === 'GEOMETRY' || type === 'FIDUCIAL') return undefined;
  const pixel = numbers(meta.PixelSpacing);
  const imager = numbers(meta.ImagerPixelSpacing);
  const positive = (v: number) => Number.isFinite(v) && v > 0;
  if (pixel.length < 2 || !positive(pixel[0]) || !positive(pixel[1])) return undefined;
  if (imager.length < 2 || !positive(imager[0]) || !positive(imager[1])) return undefined;
  if (Math.abs(pixel[0] - imager[0]) < 0.000001 && Math.abs(pixel[1] - imager[1]) < 0.000001) return undefined;
  const d = firstNumber(meta.DistanceSourceToDetector);
  const s = firstNumber(meta.DistanceSourceToPatient) || firstNumber(meta.DistanceSourceToEntrance);
  const ermf = firstNumber(meta.EstimatedRadiographicMagnificationFactor);
  if (ermf > 1 || (s > 0 && s < d)) return { row: pixel[0], column: pixel[1] };
  return undefined;
}

/** The spacing after a line measured as `measured` turned out to be `real` long. */
export function calibratedBy(current: { row?: number; column?: number }, measured: number, real: number): Calibration {
  const factor = real / measured;
  return { row: (current.row || 1) * factor, column: (current.column || 1) * factor };
}
