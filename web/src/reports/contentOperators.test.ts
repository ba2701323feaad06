import { describe, expect, it } from 'vitest';
import { countOperators } from './contentOperators';

const bytes = (text: string) => new Uint8Array([...text].map((c) => c.charCodeAt(0)));
const count = (text: string) => countOperators(bytes(text), 0, text.length).count;

describe('operators counted ahead of the drawing', () => {
  it.each([
    // content, operators pdf.js draws at least
    ['q 1 0 0 1 72 700 cm Q', 3],
    // path segments and clipping join the operation that paints them
    ['10 10 m 20 20 l 30 30 40 40 50 50 c h S', 1],
    ['0 0 10 10 re W n 0 0 5 5 re f', 1],
    ['BT /F1 12 Tf 72 712 Td (Hello) Tj T* [(A) -120 (B)] TJ ET', 7],
    // operators written inside strings, hex strings, names and comments are none
    ['BT (q Q \\) S \\( (f) Q) Tj ET', 3],
    ['<71205120> Tj /S gs % q Q S f', 1],
    ['/Span <</ActualText (S f)>> BDC EMC', 2],
    ['/Span <</Alt (a>b Q S) /Tags [(q) <5120>]>> BDC', 1],
    // an inline image is one operation, whatever its data holds
    ['q BI /W 4 /H 1 /BPC 8 /CS /G ID \x00Q q S\xff EI Q', 3],
    ['BI /W 1 /H 1 ID\nxEIx Q EI S', 2],
    // numbers, keywords and unknown words
    ['1 2 3 true false null foo Sx qq', 0],
    ["(a) ' 1 2 (b) \"", 2],
  ])('%j has %i', (content, operators) => {
    expect(count(content)).toBe(operators);
  });

  it('counts a stream in steps as it counts it whole, a token under way finished in its step', () => {
    const content = 'q (one (two) Q) Tj 10 10 m 20 20 l S BI /W 1 ID \x01\x02 EI Q '.repeat(20);
    const whole = countOperators(bytes(content), 0, content.length);
    for (const step of [1, 7, 64]) {
      let at = 0;
      let total = 0;
      while (at < content.length) {
        const scan = countOperators(bytes(content), at, content.length, Math.min(content.length, at + step));
        expect(scan.at).toBeGreaterThan(at);
        at = scan.at;
        total += scan.count;
      }
      expect(total).toBe(whole.count);
    }
    expect(whole).toEqual({ at: content.length, count: 100 });
  });

  it('stays within its range of a larger buffer and ends at unclosed strings and images', () => {
    const buffer = bytes('Q Q q S S Q');
    expect(countOperators(buffer, 4, 8)).toEqual({ at: 8, count: 2 });
    expect(count('q (never closed Q Q')).toBe(1);
    expect(count('BI ID data without an end Q Q')).toBe(1);
  });
});
