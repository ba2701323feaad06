// What the HN box accepts: ASCII digits only, at most nine, Thai digits
// turned into ASCII ones, and the digit keys giving their digit whatever the
// keyboard layout (the Thai layout puts letters on them).

export const hnLength = 9;

const thaiZero = 0x0e50;
const isThaiDigit = (ch: string) => ch.length === 1 && ch.charCodeAt(0) >= thaiZero && ch.charCodeAt(0) <= thaiZero + 9;

/** Thai digits become ASCII digits, everything else but digits goes, the first nine stay. */
export function normaliseHn(text: string): string {
  return [...text]
    .map((ch) => (isThaiDigit(ch) ? String(ch.charCodeAt(0) - thaiZero) : ch))
    .filter((ch) => ch >= '0' && ch <= '9')
    .join('')
    .slice(0, hnLength);
}

export type HnKeyAction = { kind: 'default' } | { kind: 'block' } | { kind: 'digit'; digit: string };

type Key = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'altKey' | 'metaKey' | 'shiftKey'>;

/** The digit of a digit-row or keypad key ("Digit5", "Numpad5"), else null. */
function digitOfCode(code: string): string | null {
  const match = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  return match ? match[1] : null;
}

/** What a key press does in the HN box, before its character goes in. */
export function hnKeyAction(e: Key): HnKeyAction {
  if (e.ctrlKey || e.altKey || e.metaKey) return { kind: 'default' };
  if (/^[0-9]$/.test(e.key)) return { kind: 'default' };
  if (e.shiftKey && isThaiDigit(e.key)) return { kind: 'default' };
  const digit = digitOfCode(e.code);
  if (digit !== null && [...e.key].length === 1) return { kind: 'digit', digit };
  if ([...e.key].length === 1) return isThaiDigit(e.key) ? { kind: 'default' } : { kind: 'block' };
  return { kind: 'default' };
}
