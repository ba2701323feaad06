// Numbers as the corner text shows them.

import { windowDecimals } from '../imaging/linearWindow';

/** x rounded to d decimals (1 by default), trailing zeros dropped. */
export function shortNumber(x: number, decimals = 1): string {
  if (!Number.isFinite(x)) return '';
  const fixed = x.toFixed(decimals);
  const trimmed = fixed.includes('.') ? fixed.replace(/0+$/, '').replace(/\.$/, '') : fixed;
  return trimmed === '-0' ? '0' : trimmed;
}

/** "W 400 · L 40"; "W 0.46 · L 1.02" for a window of fractions. */
export function windowText(width: number, level: number): string {
  const decimals = windowDecimals(width);
  return `W ${shortNumber(width, decimals)} · L ${shortNumber(level, decimals)}`;
}

/** A DICOM age such as "044Y" as "44Y": zeros before a digit go. */
export function ageText(age: string): string {
  return age.replace(/^0+(?=\d)/, '');
}

/** A number of a decimal string attribute, or undefined when it is not one. */
export function numberOf(value: unknown): number | undefined {
  const first = Array.isArray(value) ? value[0] : value;
  if (typeof first === 'number') return Number.isFinite(first) ? first : undefined;
  if (typeof first !== 'string' || first.trim() === '') return undefined;
  const n = Number(first.trim());
  return Number.isFinite(n) ? n : undefined;
}
