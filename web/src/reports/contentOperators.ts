// Counts the drawing operators in a PDF content stream without evaluating
// it: a scan of its tokens (strings, hex strings, comments, names and an
// inline image's data skipped whole) that runs far faster than pdf.js's
// parser, so that a page of millions of operations is known before pdf.js
// has drawn a fraction of them. The count leans low: operators pdf.js may
// drop or fold into another operation (path segments and clipping, which
// join the operation that paints them; compatibility and rendering marks)
// are not counted, so a page is never refused for operations it would not
// have had.

/** Operators that always become at least one drawing operation in pdf.js. */
const countedOperators = [
  'b', 'B', 'b*', 'B*', 'BDC', 'BI', 'BMC', 'BT', 'cm', 'CS', 'cs', 'd', 'Do', 'EMC', 'ET', 'f', 'F', 'f*',
  'G', 'g', 'j', 'J', 'K', 'k', 'M', 'q', 'Q', 'RG', 'rg', 's', 'S', 'SC', 'sc', 'SCN', 'scn', 'sh',
  'T*', 'Tc', 'Td', 'TD', 'Tf', 'Tj', 'TJ', 'TL', 'Tm', 'Tr', 'Ts', 'Tw', 'Tz', 'w', "'", '"',
];

/** An operator of up to three characters as one number: its character codes, first in the low byte. */
const keyOf = (text: string) => [...text].reduce((key, c, i) => key | (c.charCodeAt(0) << (8 * i)), 0);

const counted = new Set(countedOperators.map(keyOf));
const inlineImageData = keyOf('ID');

/** Each byte's kind: 0 a regular character, 1 white space, 2 a delimiter: ( ) < > [ ] { } / %. */
const kinds = new Uint8Array(256);
for (const c of [0x20, 0x0a, 0x0d, 0x09, 0x0c, 0x00]) kinds[c] = 1;
for (const c of '()<>[]{}/%') kinds[c.charCodeAt(0)] = 2;
const isWhite = (c: number) => kinds[c] === 1;
const isDelimiter = (c: number) => kinds[c] === 2;

/** Where an inline image's data that starts at `at` ends: after the first EI standing alone. */
function afterInlineImage(bytes: Uint8Array, at: number, end: number): number {
  for (let i = at; i + 1 < end; i++) {
    if (bytes[i] === 0x45 && bytes[i + 1] === 0x49 && (i === at || isWhite(bytes[i - 1])) && (i + 2 >= end || isWhite(bytes[i + 2]) || isDelimiter(bytes[i + 2]))) {
      return i + 2;
    }
  }
  return end;
}

/** Where a literal string that opens at `at` (its parenthesis) ends. */
function afterString(bytes: Uint8Array, at: number, end: number): number {
  let depth = 0;
  for (let i = at; i < end; i++) {
    const c = bytes[i];
    if (c === 0x5c) i++;
    else if (c === 0x28) depth++;
    else if (c === 0x29 && --depth === 0) return i + 1;
  }
  return end;
}

export interface OperatorScan {
  /** Where the scan stopped: a token's start, or the end. */
  at: number;
  count: number;
}

/**
 * Counts the operators of `bytes` from `from` until the token under way at
 * `until` has ended (the stream itself ends at `end`), so that a long stream
 * can be counted in steps.
 */
export function countOperators(bytes: Uint8Array, from: number, end: number, until = end): OperatorScan {
  let count = 0;
  let i = from;
  while (i < until) {
    const c = bytes[i];
    if (kinds[c] === 1) {
      i++;
    } else if (c === 0x25) {
      while (i < end && bytes[i] !== 0x0a && bytes[i] !== 0x0d) i++;
    } else if (c === 0x28) {
      i = afterString(bytes, i, end);
    } else if (c === 0x3c && bytes[i + 1] === 0x3c) {
      i += 2;
    } else if (c === 0x3c) {
      while (i < end && bytes[i] !== 0x3e) i++;
      i++;
    } else if (c === 0x2f) {
      i++;
      while (i < end && kinds[bytes[i]] === 0) i++;
    } else if (isDelimiter(c)) {
      i++;
    } else {
      const start = i;
      let key = 0;
      while (i < end && kinds[bytes[i]] === 0) {
        if (i - start < 3) key |= bytes[i] << (8 * (i - start));
        i++;
      }
      if (i - start > 3) continue;
      if (counted.has(key)) count++;
      // The data after ID is binary, up to EI (the image was counted at BI).
      if (key === inlineImageData) i = afterInlineImage(bytes, i + 1, end);
    }
  }
  return { at: Math.min(i, end), count };
}
