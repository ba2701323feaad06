import { describe, expect, it } from 'vitest';
import { parseDataSet } from '../dicom/parse';
import { fixture } from '../testing/fixtures';
import { declaredFrame, exceedsImage, type DeclaredFrame } from './codestreams';

/** The first frame's bytes of an encapsulated fixture, with its transfer syntax and shape. */
function firstFrame(path: string) {
  const dataSet = parseDataSet(fixture(path));
  const fragment = dataSet.elements.x7fe00010.fragments![0];
  return {
    bytes: dataSet.byteArray.slice(fragment.position, fragment.position + fragment.length),
    syntax: dataSet.string('x00020010')!,
    image: { rows: dataSet.uint16('x00280010')!, columns: dataSet.uint16('x00280011')!, samplesPerPixel: 1, bitsAllocated: dataSet.uint16('x00280100')! },
  };
}

const frameOf = (path: string) => {
  const f = firstFrame(path);
  return declaredFrame(f.bytes, f.syntax);
};

describe('declaredFrame of what encoders wrote', () => {
  it.each([
    // DCMTK (JPEG, JPEG-LS), OpenJPEG, OpenJPH and libjxl, 32 × 32 grey images
    ['syntax/jpeg-baseline.dcm', { width: 32, height: 32, components: 1, bits: 8 }],
    ['syntax/jpeg-progressive.dcm', { width: 32, height: 32, components: 1, bits: 8 }],
    ['syntax/jpeg-extended.dcm', { width: 32, height: 32, components: 1, bits: 12 }],
    ['syntax/jpeg-lossless.dcm', { width: 32, height: 32, components: 1, bits: 16 }],
    ['syntax/jpegls-lossless.dcm', { width: 32, height: 32, components: 1, bits: 16 }],
    ['syntax/jpegls-near-lossless.dcm', { width: 32, height: 32, components: 1, bits: 16 }],
    ['syntax/j2k-lossless.dcm', { width: 32, height: 32, components: 1, bits: 12 }],
    ['syntax/htj2k-rpcl.dcm', { width: 32, height: 32, components: 1, bits: 12 }],
    ['syntax/jxl.dcm', { width: 32, height: 32 }],
    ['syntax/jxl-jpeg.dcm', { width: 32, height: 32 }],
  ])('%s', (path, expected) => {
    const frame = frameOf(path)!;
    expect({ width: frame.width, height: frame.height, ...(frame.components ? { components: frame.components } : {}) }).toEqual({
      width: expected.width,
      height: expected.height,
      ...('components' in expected ? { components: expected.components } : {}),
    });
    if ('bits' in expected) expect(frame.bits).toBeLessThanOrEqual(expected.bits);
    expect(exceedsImage(frame, firstFrame(path).image)).toBe(false);
  });

  it('reads nothing of syntaxes whose decoders size by the attributes, or of a damaged header', () => {
    expect(declaredFrame(firstFrame('syntax/rle.dcm').bytes, '1.2.840.10008.1.2.5')).toBeUndefined();
    expect(declaredFrame(new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2]), '1.2.840.10008.1.2.4.50')).toBeUndefined();
    expect(declaredFrame(new Uint8Array([0xff, 0x4f, 0xff, 0x51]), '1.2.840.10008.1.2.4.90')).toBeUndefined();
  });
});

/** Bits written lowest first, as JPEG XL's headers are. */
function jxlHeader(fields: [value: number, bits: number][]): Uint8Array {
  const out = [0xff, 0x0a];
  let byte = 0;
  let used = 0;
  for (const [value, bits] of fields) {
    for (let i = 0; i < bits; i++) {
      byte |= ((value >> i) & 1) << used;
      if (++used === 8) {
        out.push(byte);
        byte = 0;
        used = 0;
      }
    }
  }
  out.push(byte, 0, 0, 0);
  return new Uint8Array(out);
}

describe('a header that asks for more than the image', () => {
  /** A copy of a fixture's first frame with bytes replaced at an offset found in the frame. */
  const edited = (path: string, find: number[], skip: number, replace: number[]) => {
    const f = firstFrame(path);
    const at = f.bytes.findIndex((_, i) => find.every((b, k) => f.bytes[i + k] === b));
    f.bytes.set(replace, at + skip);
    return declaredFrame(f.bytes, f.syntax)!;
  };
  const image = { rows: 32, columns: 32, samplesPerPixel: 1, bitsAllocated: 16 };

  it.each<[string, () => DeclaredFrame, Partial<DeclaredFrame>]>([
    // SOF55: FF F7, length, precision, lines, samples per line, components
    ['JPEG-LS of 30000 × 30000', () => edited('syntax/jpegls-lossless.dcm', [0xff, 0xf7], 5, [0x75, 0x30, 0x75, 0x30]), { width: 30000, height: 30000 }],
    // SOF1 of the extended process
    ['JPEG with 3 components', () => edited('syntax/jpeg-extended.dcm', [0xff, 0xc1], 9, [3]), { components: 3 }],
    ['JPEG lossless of 17 bits', () => edited('syntax/jpeg-lossless.dcm', [0xff, 0xc3], 4, [17]), { bits: 17 }],
    // SIZ: Xsiz and Ysiz 6 and 10 bytes after the marker
    ['JPEG 2000 of 65536 columns', () => edited('syntax/j2k.dcm', [0xff, 0x51], 6, [0, 1, 0, 0]), { width: 65536 }],
    ['HTJ2K one row taller', () => edited('syntax/htj2k.dcm', [0xff, 0x51], 13, [33]), { height: 33 }],
    // not small; height − 1 in 30 bits; ratio 1
    ['JPEG XL of 30000 × 30000', () => declaredFrame(jxlHeader([[0, 1], [3, 2], [29999, 30], [1, 3]]), '1.2.840.10008.1.2.4.110')!, { width: 30000, height: 30000 }],
  ])('%s', (_name, frame, expected) => {
    const declared = frame();
    expect(declared).toMatchObject(expected);
    expect(exceedsImage(declared, image)).toBe(true);
  });
});
