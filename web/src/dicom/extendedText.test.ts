import { describe, expect, it } from 'vitest';
import { decodeDicomText } from './dicomText';
import { decodeExtendedText, hasCodeExtensions } from './extendedText';

const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
const bytes = (...parts: (string | number[])[]) => new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? ascii(p) : p)));
const ESC = 0x1b;
/** ESC $ B: JIS X 0208 into G0; ESC ( B back to ASCII; ESC ( J to JIS X 0201 romaji. */
const jis = (...codes: number[]) => [ESC, 0x24, 0x42, ...codes, ESC, 0x28, 0x42];
const jisToRomaji = (...codes: number[]) => [ESC, 0x24, 0x42, ...codes, ESC, 0x28, 0x4a];
/** ESC $ ) C: KS X 1001 into G1; ESC $ ) A: GB 2312 into G1. */
const ksx = (...codes: number[]) => [ESC, 0x24, 0x29, 0x43, ...codes];
const gb = (...codes: number[]) => [ESC, 0x24, 0x29, 0x41, ...codes];
const yamada = [0x3b, 0x33, 0x45, 0x44];
const tarou = [0x42, 0x40, 0x4f, 0x3a];
const yamadaKana = [0x24, 0x64, 0x24, 0x5e, 0x24, 0x40];
const tarouKana = [0x24, 0x3f, 0x24, 0x6d, 0x24, 0x26];

// The examples of the DICOM standard's character-set annexes, byte for byte.
describe("the standard's examples", () => {
  it.each([
    [
      'Japanese, JIS X 0208 by escape sequences',
      '\\ISO 2022 IR 87',
      bytes('Yamada^Tarou=', jis(...yamada), '^', jis(...tarou), '=', jis(...yamadaKana), '^', jis(...tarouKana)),
      'Yamada^Tarou=山田^太郎=やまだ^たろう',
    ],
    [
      'Japanese, half-width katakana in G1 and kanji back to romaji',
      'ISO 2022 IR 13\\ISO 2022 IR 87',
      bytes([0xd4, 0xcf, 0xc0, 0xde], '^', [0xc0, 0xdb, 0xb3], '=', jisToRomaji(...yamada), '^', jisToRomaji(...tarou), '=',
        jisToRomaji(...yamadaKana), '^', jisToRomaji(...tarouKana)),
      'ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう',
    ],
    [
      'Korean, KS X 1001 designated before every group',
      '\\ISO 2022 IR 149',
      bytes('Hong^Gildong=', ksx(0xfb, 0xf3), '^', ksx(0xd1, 0xce, 0xd4, 0xd7), '=', ksx(0xc8, 0xab), '^', ksx(0xb1, 0xe6, 0xb5, 0xbf)),
      'Hong^Gildong=洪^吉洞=홍^길동',
    ],
    [
      'Chinese, GB 2312 designated to G1',
      '\\ISO 2022 IR 58',
      bytes('Zhang^XiaoDong=', gb(0xd5, 0xc5), '^', gb(0xd0, 0xa1, 0xb6, 0xab), '='),
      'Zhang^XiaoDong=张^小东=',
    ],
  ])('%s', (_name, charset, raw, expected) => {
    expect(decodeExtendedText(raw, charset, 'PN')).toBe(expected);
    expect(decodeDicomText(raw, charset)).toBe(expected);
  });
});

describe('decodeExtendedText', () => {
  it.each([
    // "ま" is 0x24 0x5E: inside the two-byte run its "^" is half a character, not a group delimiter.
    ['a caret inside a kana run', '\\ISO 2022 IR 87', bytes(jis(0x24, 0x5e)), 'PN', 'ま'],
    ['a backslash inside a kana run ("ぼ")', '\\ISO 2022 IR 87', bytes(jis(0x24, 0x5c)), undefined, 'ぼ'],
    ['an equals sign inside a kana run ("そ")', '\\ISO 2022 IR 87', bytes(jis(0x24, 0x3d)), 'PN', 'そ'],
    // Each group begins again in the first value's sets: the Korean designation does not last past "^".
    ['a group delimiter returning G1 to the first set', 'ISO 2022 IR 100\\ISO 2022 IR 149', bytes(ksx(0xc8, 0xab), '^', [0xe9]), 'PN', '홍^é'],
    ['Thai by its designation', '\\ISO 2022 IR 166', bytes([ESC, 0x2d, 0x54, 0xca, 0xc1]), undefined, 'สม'],
    ['Thai without any designation reads in the declared Thai set', '\\ISO 2022 IR 166', bytes([0xca, 0xc1]), undefined, 'สม'],
    ['Thai designated once, before the first of two groups', '\\ISO 2022 IR 166', bytes([ESC, 0x2d, 0x54, 0xca, 0xc1], '^', [0xca]), 'PN', 'สม^ส'],
    ['Korean without any designation', 'ISO 2022 IR 6\\ISO 2022 IR 149', bytes([0xc8, 0xab]), undefined, '홍'],
    ['Latin-1 first: its own upper half, not the later Thai set', 'ISO 2022 IR 100\\ISO 2022 IR 166', bytes([0xe9]), undefined, 'é'],
    ['a literal backslash of a text value', '\\ISO 2022 IR 87', bytes('a\\b'), 'LT', 'a\\b'],
  ])('%s', (_name, charset, raw, vr, expected) => {
    expect(decodeExtendedText(raw, charset, vr)).toBe(expected);
  });

  it.each([
    ['an escape sequence of a set the file does not declare', '\\ISO 2022 IR 87', bytes(ksx(0xc8, 0xab))],
    ['an unknown character set', '\\ISO 2022 IR 999', bytes('A')],
  ])('gives nothing for %s', (_name, charset, raw) => {
    expect(decodeExtendedText(raw, charset)).toBeUndefined();
  });

  it.each([
    ['', false],
    ['ISO_IR 166', false],
    ['ISO 2022 IR 6', false],
    ['ISO 2022 IR 6\\', false],
    ['\\ISO 2022 IR 149', true],
    ['ISO 2022 IR 13\\ISO 2022 IR 87', true],
  ])('hasCodeExtensions(%j) is %j', (charset, expected) => {
    expect(hasCodeExtensions(charset)).toBe(expected);
  });
});
