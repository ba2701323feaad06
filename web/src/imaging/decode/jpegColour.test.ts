import { describe, expect, it } from 'vitest';
import { jpegTransformsColour, withColourDecision } from './jpegColour';

const segment = (marker: number, body: number[]) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
const jfif = segment(0xe0, [...ascii('JFIF'), 0, 1, 1, 0, 0, 1, 0, 1, 0, 0]);
const adobe = (transform: number) => segment(0xee, [...ascii('Adobe'), 0, 100, 0, 0, 0, 0, transform]);
const frameHeader = (ids: number[]) => segment(0xc0, [8, 0, 16, 0, 16, ids.length, ...ids.flatMap((id) => [id, 0x11, 0])]);
const scan = segment(0xda, [3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0]);

/** The head of a JPEG stream: SOI, the given segments, a frame header, a scan header and two bytes of data. */
function stream(segments: number[][], ids = [1, 2, 3]): Uint8Array {
  return Uint8Array.from([0xff, 0xd8, ...segments.flat(), ...frameHeader(ids), ...scan, 0x12, 0x34]);
}

const R = 0x52;
const G = 0x47;
const B = 0x42;

describe('the colour transform of a JPEG stream', () => {
  it.each([
    ['an Adobe marker that says none', [adobe(0)], [1, 2, 3], 'YBR_FULL_422', false],
    ['an Adobe marker that says YCbCr', [adobe(1)], [R, G, B], 'RGB', true],
    ['a JFIF marker', [jfif], [1, 2, 3], 'RGB', true],
    ['component ids R G B, header YBR_FULL_422', [], [R, G, B], 'YBR_FULL_422', true],
    ['component ids R G B, no colour space in the header', [], [R, G, B], '', false],
    ['neither marker, header RGB', [], [1, 2, 3], 'RGB', false],
    ['neither marker, header YBR_FULL_422', [], [1, 2, 3], 'YBR_FULL_422', true],
    ['neither marker, header YBR_FULL', [], [0, 1, 2], 'YBR_FULL', true],
  ] as const)('%s: transform %s → %s', (_name, segments, ids, photometric, transform) => {
    expect(jpegTransformsColour(stream([...segments], [...ids]), photometric)).toBe(transform);
  });

  it('has nothing to say of a grey stream or bytes that are no JPEG', () => {
    expect(jpegTransformsColour(stream([], [1]), 'RGB')).toBeUndefined();
    expect(jpegTransformsColour(Uint8Array.of(0, 1, 2, 3, 4), 'RGB')).toBeUndefined();
  });
});

describe('writing the decision into the stream', () => {
  it('adds an Adobe marker saying "none" to an RGB stream a decoder would take for YCbCr, and nothing else changes', () => {
    const bytes = stream([], [1, 2, 3]);
    const written = withColourDecision(bytes, 'RGB');
    expect(Array.from(written.subarray(0, 18))).toEqual([0xff, 0xd8, ...adobe(0)]);
    expect(Array.from(written.subarray(18))).toEqual(Array.from(bytes.subarray(2)));
    expect(jpegTransformsColour(written, 'YBR_FULL_422')).toBe(false);
  });

  it('adds an Adobe marker saying YCbCr where the header says YCbCr but the ids spell RGB', () => {
    const written = withColourDecision(stream([], [R, G, B]), 'YBR_FULL_422');
    expect(Array.from(written.subarray(2, 18))).toEqual(adobe(1));
  });

  it.each([
    ['it has a JFIF marker', [jfif], [1, 2, 3], 'RGB'],
    ['it has an Adobe marker', [adobe(1)], [1, 2, 3], 'RGB'],
    ['the decoder guesses YCbCr rightly', [], [1, 2, 3], 'YBR_FULL_422'],
    ['the decoder guesses RGB rightly', [], [R, G, B], 'RGB'],
    ['the header names no colour space', [], [1, 2, 3], ''],
  ] as const)('leaves a stream as it is when %s', (_name, segments, ids, photometric) => {
    const bytes = stream([...segments], [...ids]);
    expect(withColourDecision(bytes, photometric)).toBe(bytes);
  });
});
