// Typed window values: reading a level or width as the user writes it
// (thousands separators or a decimal comma), showing a value, and digits
// from physical keys whatever the keyboard layout.

const thousands = /^-?[1-9]\d{0,2}(,\d{3})+(\.\d+)?$/;
const plainNumber = /^-?\d+(\.\d+)?$/;

/** The number written, or NaN. "1,500" is 1500, "1,5" is 1.5, "0,500" is 0.5. */
export function parseWindowValue(text: string): number {
  const trimmed = text.trim();
  const normal = thousands.test(trimmed) ? trimmed.replace(/,/g, '') : trimmed.replace(',', '.');
  return plainNumber.test(normal) ? Number(normal) : Number.NaN;
}

/** A magnitude of 20 or more as a whole number, a smaller one to two decimals, no trailing zeros. */
export function formatWindowValue(value: number): string {
  const rounded = Math.abs(value) >= 20 ? Math.round(value) : Math.round(value * 100) / 100;
  return String(rounded === 0 ? 0 : rounded);
}

/** The character of a physical key: digits of the digit row and the numeric pad, minus and the pad's point. */
export function physicalKeyChar(code: string): string | undefined {
  const digit = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (code === 'Minus' || code === 'NumpadSubtract') return '-';
  if (code === 'NumpadDecimal') return '.';
  return undefined;
}

export const maxWindowLevel = 100000;
export const maxWindowWidth = 200000;

export function validWindow(width: number, level: number): boolean {
  return Math.abs(level) <= maxWindowLevel && width > 0 && width <= maxWindowWidth;
}
