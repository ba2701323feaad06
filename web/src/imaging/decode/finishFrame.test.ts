import { describe, expect, it } from 'vitest';
import { finishDecodedFrame } from './finishFrame';
import type { WorkerFrame } from './finishFrame';

const explicitLE = '1.2.840.10008.1.2.1';
const none = new Uint8Array(0);

const header = (patch: Partial<WorkerFrame>): WorkerFrame => ({
  rows: 1,
  columns: 2,
  samplesPerPixel: 1,
  bitsAllocated: 16,
  bitsStored: 16,
  pixelRepresentation: 0,
  photometricInterpretation: 'MONOCHROME2',
  ...patch,
});

/** The YBR_FULL of an RGB colour by its defining formulas, rounded into 8 bits. */
const ybrOf = ([r, g, b]: number[]) => [0.299 * r + 0.587 * g + 0.114 * b, -0.1687 * r - 0.3313 * g + 0.5 * b + 128, 0.5 * r - 0.4187 * g - 0.0813 * b + 128].map((v) => Math.min(255, Math.round(v)));

const within = (got: ArrayLike<number>, expected: number[], tolerance: number) => {
  expect(got.length).toBe(expected.length);
  Array.from(got).forEach((v, i) => expect(Math.abs(v - expected[i])).toBeLessThanOrEqual(tolerance));
};

describe('finishing a decoded grey frame', () => {
  it.each([
    ['takes the signedness of the header over the codestream', header({ pixelRepresentation: 1 }), Uint16Array.of(64512, 40), [-1024, 40]],
    ['reads a signed codestream as unsigned when the header says so', header({}), Int16Array.of(-1, 7), [65535, 7]],
    ['cuts off a padding value', header({ bitsAllocated: 8, bitsStored: 8 }), Uint8Array.of(3, 4, 0), [3, 4]],
    ['unpacks 1-bit values, lowest bit first', header({ rows: 2, columns: 5, bitsAllocated: 1, bitsStored: 1 }), Uint8Array.of(0b10010110, 0b10), [0, 1, 1, 0, 1, 0, 0, 1, 0, 1]],
    ['keeps 32-bit values', header({ bitsAllocated: 32, bitsStored: 32, pixelRepresentation: 1 }), Int32Array.of(-3200000, 3100000), [-3200000, 3100000]],
  ] as const)('%s', (_name, frame, values, expected) => {
    const finished = finishDecodedFrame({ pixelData: values }, frame, explicitLE, none);
    expect(Array.from(finished.pixelData as ArrayLike<number>)).toEqual(expected);
  });

  it.each([
    ['a codestream of another size', { pixelData: Uint16Array.of(1, 2, 3, 4), rows: 2, columns: 2 }, 'ขนาดภาพในข้อมูลที่บีบอัด (2 × 2) ไม่ตรงกับที่ไฟล์ระบุ (2 × 1)'],
    ['too few values', { pixelData: Uint16Array.of(1) }, 'ข้อมูลภาพในไฟล์ไม่ครบ (ไฟล์อาจถูกตัดหรือเสียหาย) (1 of 2 values)'],
    ['no values at all', { pixelData: new Uint16Array(0) }, 'ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้ (no pixel values)'],
  ])('fails with a reason for %s', (_name, decoded, text) => {
    expect(() => finishDecodedFrame(decoded, header({}), explicitLE, none)).toThrow(text);
  });

  it('leaves the decoded size alone when the frame was decoded at a lower resolution on purpose', () => {
    const decoded = { pixelData: Uint16Array.of(9), rows: 1, columns: 1 };
    expect(() => finishDecodedFrame(decoded, header({ rows: 1, columns: 1, decodeLevel: 1 }), explicitLE, none)).not.toThrow();
  });
});

describe('finishing a decoded colour frame: 8-bit RGB by pixel', () => {
  const colours = [
    [255, 0, 0],
    [0, 255, 0],
    [0, 0, 255],
    [200, 200, 200],
  ];
  const rgb = colours.flat();
  const colour = (patch: Partial<WorkerFrame>) => header({ rows: 1, columns: 4, samplesPerPixel: 3, bitsAllocated: 8, bitsStored: 8, photometricInterpretation: 'RGB', ...patch });

  it.each([
    ['RGB', colour({}), Uint8Array.from(rgb), 0],
    ['RGB by plane', colour({ planarConfiguration: 1 }), Uint8Array.from([0, 1, 2].flatMap((k) => colours.map((c) => c[k]))), 0],
    ['16-bit RGB, scaled by its stored range', colour({ bitsAllocated: 16, bitsStored: 16 }), Uint16Array.from(rgb.map((v) => Math.round((v * 65535) / 255))), 0],
    ['12-bit RGB in 16 bits', colour({ bitsAllocated: 16, bitsStored: 12 }), Uint16Array.from(rgb.map((v) => Math.round((v * 4095) / 255))), 0],
    ['YBR_FULL', colour({ photometricInterpretation: 'YBR_FULL' }), Uint8Array.from(colours.flatMap(ybrOf)), 2],
    [
      'YBR_FULL_422 stored two pixels to four values',
      colour({ photometricInterpretation: 'YBR_FULL_422' }),
      // pairs of equal colours share their Cb/Cr
      Uint8Array.from([0, 2].flatMap((p) => [ybrOf(colours[p])[0], ybrOf(colours[p + 1])[0], ybrOf(colours[p])[1], ybrOf(colours[p])[2]])),
      -1,
    ],
  ] as const)('from %s', (_name, frame, values, tolerance) => {
    const finished = finishDecodedFrame({ pixelData: values }, frame, explicitLE, none);
    expect(finished).toMatchObject({ photometricInterpretation: 'RGB', planarConfiguration: 0, bitsAllocated: 8, pixelRepresentation: 0 });
    if (tolerance >= 0) within(finished.pixelData as Uint8Array, rgb, tolerance);
    else {
      // shared chroma: each pixel of a pair comes out in its pair's first colour's hue, with its own luma
      const pixels = finished.pixelData as Uint8Array;
      expect(pixels.length).toBe(12);
      within(pixels.subarray(0, 3), colours[0], 2);
      within(pixels.subarray(6, 9), colours[2], 2);
    }
  });

  it('spreads an odd row of YBR_FULL_422 without running into the next row', () => {
    const y = (v: number) => [v, v + 1, 128, 128];
    // 3 columns: two groups per row, the second holding one pixel and a spare luma
    const values = Uint8Array.from([...y(10), ...y(20), ...y(30), ...y(40)]);
    const finished = finishDecodedFrame({ pixelData: values }, colour({ rows: 2, columns: 3, photometricInterpretation: 'YBR_FULL_422' }), explicitLE, none);
    expect(Array.from(finished.pixelData as Uint8Array).filter((_, i) => i % 3 === 0)).toEqual([10, 11, 20, 30, 31, 40]);
  });

  it('takes what a JPEG or JPEG 2000 decoder gives back as RGB when it has converted the colours itself', () => {
    const adobeYcc = Uint8Array.of(0xff, 0xd8, 0xff, 0xee, 0, 14, 0x41, 0x64, 0x6f, 0x62, 0x65, 0, 100, 0, 0, 0, 0, 1, 0xff, 0xc0, 0, 17, 8, 0, 1, 0, 4, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0);
    const ycc = colour({ photometricInterpretation: 'YBR_FULL_422' });
    expect(Array.from(finishDecodedFrame({ pixelData: Uint8Array.from(rgb) }, ycc, '1.2.840.10008.1.2.4.50', adobeYcc).pixelData as Uint8Array)).toEqual(rgb);
    const rct = colour({ photometricInterpretation: 'YBR_RCT' });
    expect(Array.from(finishDecodedFrame({ pixelData: Uint8Array.from(rgb) }, rct, '1.2.840.10008.1.2.4.90', none).pixelData as Uint8Array)).toEqual(rgb);
  });

  it('leaves palette colour to the palette', () => {
    const indexes = Uint16Array.of(1, 2);
    const palette = header({ photometricInterpretation: 'PALETTE COLOR' });
    expect(finishDecodedFrame({ pixelData: indexes }, palette, explicitLE, none).pixelData).toBe(indexes);
  });
});
