import { beforeEach, describe, expect, it } from 'vitest';
import {
  clearImageCharsets,
  decodeDicomText,
  dicomStringReader,
  formatDicomDate,
  formatDicomTime,
  setImageCharset,
  thaiRedecode,
  toNumber,
} from './dicomText';

const thaiWord = 'สมชาย';
const tis620 = new Uint8Array([0xca, 0xc1, 0xaa, 0xd2, 0xc2]);
const utf8 = new TextEncoder().encode(thaiWord);

describe('decodeDicomText', () => {
  it.each([
    ['no character set', tis620, '', thaiWord],
    ['ISO_IR 6', tis620, 'ISO_IR 6', thaiWord],
    ['ISO_IR 166', tis620, 'ISO_IR 166', thaiWord],
    ['empty first value, then ISO 2022 IR 166', tis620, '\\ISO 2022 IR 166', thaiWord],
    ['ISO 2022 IR 166 with its escape sequence', new Uint8Array([0x1b, 0x2d, 0x54, ...tis620]), '\\ISO 2022 IR 166', thaiWord],
    ['UTF-8', utf8, 'ISO_IR 192', thaiWord],
    ['Latin-1 reads the TIS-620 bytes as Latin letters', tis620, 'ISO_IR 100', 'ÊÁªÒÂ'],
    ['Cyrillic by its own set', new Uint8Array([0xbf, 0xe0, 0xd8]), 'ISO_IR 144', 'При'],
    ['Korean under code extensions', new Uint8Array([0x1b, 0x24, 0x29, 0x43, 0xc8, 0xab]), '\\ISO 2022 IR 149', '홍'],
    ['trailing NUL and blanks', new Uint8Array([0x41, 0x42, 0x43, 0x00]), '', 'ABC'],
    ['leading and trailing blanks', new TextEncoder().encode('  AB  '), 'ISO_IR 192', 'AB'],
  ])('%s', (_name, bytes, charset, expected) => {
    expect(decodeDicomText(bytes, charset)).toBe(expected);
  });
});

describe('thaiRedecode', () => {
  it.each([
    ['Latin-1 decoded TIS-620 becomes Thai', '\u00ca\u00c1', 'สม'],
    ['plain ASCII is unchanged', 'SOMCHAI', 'SOMCHAI'],
    ['text already decoded (a character above U+00FF) is unchanged', '\u00ca\u0e2a', '\u00ca\u0e2a'],
  ])('%s', (_name, input, expected) => {
    expect(thaiRedecode(input)).toBe(expected);
  });
});

describe('dicomStringReader', () => {
  beforeEach(() => clearImageCharsets());

  it('reads person names by their alphabetic group, carets as one blank', () => {
    const read = dicomStringReader('qmx:1');
    expect(read({ Alphabetic: 'JAI^SOMCHAI^^^' })).toBe('JAI SOMCHAI');
    expect(read([{ Alphabetic: 'A^B^^^' }, { Alphabetic: 'C^D' }])).toBe('A B\\C D');
    expect(read({ Ideographic: 'X^Y' })).toBe('X Y');
    expect(read({})).toBe('');
  });

  it('joins lists with a backslash, drops empty values, trims, and reads absent as empty', () => {
    const read = dicomStringReader();
    expect(read(['A ', '', ' B'])).toBe('A\\B');
    expect(read(undefined)).toBe('');
    expect(read(null)).toBe('');
    expect(read(12.5)).toBe('12.5');
  });

  it.each([
    ['empty set', '', 'สม'],
    ['ISO_IR 6', 'ISO_IR 6', 'สม'],
    ['ISO 2022 IR 6', 'ISO 2022 IR 6', 'สม'],
    // Code extensions are decoded when the file is registered, never by the Thai repair.
    ['code extensions after an empty first value', '\\ISO 2022 IR 149', '\u00ca\u00c1'],
    ['code extensions after ISO 2022 IR 6', 'ISO 2022 IR 6\\ISO 2022 IR 166', '\u00ca\u00c1'],
    ['ISO_IR 100', 'ISO_IR 100', '\u00ca\u00c1'],
    ['ISO_IR 166', 'ISO_IR 166', '\u00ca\u00c1'],
    ['ISO_IR 192', 'ISO_IR 192', '\u00ca\u00c1'],
  ])('re-decodes strings of an image recorded with %s only when default', (_name, charset, expected) => {
    setImageCharset('qmx:7', charset);
    expect(dicomStringReader('qmx:7?frame=2')('\u00ca\u00c1')).toBe(expected);
    expect(dicomStringReader('qmx:7')({ Alphabetic: '\u00ca\u00c1^\u00ca' })).toBe(
      expected === 'สม' ? 'สม ส' : '\u00ca\u00c1 \u00ca',
    );
  });

  it('never re-decodes images without a recorded set, nor numbers', () => {
    expect(dicomStringReader('qmx:99')('\u00ca\u00c1')).toBe('\u00ca\u00c1');
    setImageCharset('qmx:8', undefined);
    expect(dicomStringReader('qmx:8')('\u00ca\u00c1')).toBe('\u00ca\u00c1');
    setImageCharset('qmx:9', '');
    expect(dicomStringReader('qmx:9')(202)).toBe('202');
  });

  it('drops an ISO 2022 escape sequence left in a name and keeps text decoded at registration', () => {
    setImageCharset('qmx:3', '\\ISO 2022 IR 149');
    expect(dicomStringReader('qmx:3')({ Alphabetic: '\u001b$)C김희중' })).toBe('김희중');
    expect(dicomStringReader('qmx:3')({ Alphabetic: thaiWord })).toBe(thaiWord);
  });

  it('forgets every character set on clear', () => {
    setImageCharset('qmx:4', '');
    clearImageCharsets();
    expect(dicomStringReader('qmx:4')('\u00ca\u00c1')).toBe('\u00ca\u00c1');
  });
});

describe('toNumber', () => {
  it.each([
    [['3', '4'], 1, 3],
    ['abc', 1, 1],
    [undefined, 7, 7],
    ['', 7, 0],
    ['  12.5 ', 0, 12.5],
    [42, 0, 42],
    [Number.NaN, 5, 5],
    ['0x10', 5, 5],
    [[], 2, 2],
  ])('toNumber(%j, %j) is %j', (value, fallback, expected) => {
    expect(toNumber(value, fallback)).toBe(expected);
  });
});

describe('date and time formatting', () => {
  it.each([
    ['20250131', '31/01/2025'],
    ['2025-01-31', '2025-01-31'],
    ['', ''],
    ['2025013', '2025013'],
  ])('formatDicomDate(%j) is %j', (input, expected) => {
    expect(formatDicomDate(input)).toBe(expected);
  });

  it.each([
    ['081530.123', '08:15'],
    ['0815', '08:15'],
    ['8', ''],
    ['', ''],
    ['08:15', ''],
  ])('formatDicomTime(%j) is %j', (input, expected) => {
    expect(formatDicomTime(input)).toBe(expected);
  });
});
