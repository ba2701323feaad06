// Text under ISO 2022 code extensions: a Specific Character Set with more
// than one value (such as "\ISO 2022 IR 149" or "ISO 2022 IR 13\ISO 2022
// IR 87"), whose text switches between character sets by escape sequences
// (G0 and G1 designations, back to the first value's sets at delimiters).

import { convertBytes } from 'dicom-character-set';

export const escapeByte = 0x1b;

function charsetValues(charset: string | undefined | null): string[] {
  return (charset ?? '').split('\\').map((v) => v.trim());
}

/** True when the Specific Character Set names code extensions (a second value). */
export function hasCodeExtensions(charset: string | undefined | null): boolean {
  return charsetValues(charset)
    .slice(1)
    .some((v) => v !== '');
}

const defaultValues = new Set(['', 'ISO_IR 6', 'ISO 2022 IR 6']);
/** Sets that live in the upper half of the byte (G1): single-byte, Korean and Chinese. */
const upperHalfSets = new Set(
  ['100', '101', '109', '110', '144', '127', '126', '138', '148', '166', '13', '149', '58'].map((n) => `ISO 2022 IR ${n}`),
);

/**
 * The character set to decode with. Under a default first value the upper
 * half (G1) holds nothing at the start of a value and after each delimiter,
 * yet Thai and Korean files put their text there with one designation at
 * the start of the value or none at all: the upper half then starts in,
 * and returns to, the first upper-half set the file declares.
 */
function effectiveCharset(charset: string): string {
  const values = charsetValues(charset);
  if (!defaultValues.has(values[0])) return charset;
  const upper = values.slice(1).find((v) => upperHalfSets.has(v.replace(/^ISO_IR /, 'ISO 2022 IR ')));
  if (!upper) return charset;
  return [upper, 'ISO 2022 IR 6', ...values.slice(1).filter((v) => v !== upper && v !== '')].join('\\');
}

/**
 * Decodes raw text bytes under code extensions; `vr` "PN" makes "^" and "="
 * delimiters (each returns to the first value's sets), "LT", "ST" and "UT"
 * make "\" an ordinary character. Undefined when the bytes or the declared
 * sets cannot be decoded (an unknown set or escape sequence).
 */
export function decodeExtendedText(bytes: Uint8Array, charset: string, vr?: string): string | undefined {
  try {
    return convertBytes(effectiveCharset(charset), bytes, vr ? { vr } : undefined);
  } catch {
    return undefined;
  }
}
