import { describe, expect, it } from 'vitest';
import { frameOf } from './frames';

const explicitLE = '1.2.840.10008.1.2.1';
const bigEndian = '1.2.840.10008.1.2.2';
const rle = '1.2.840.10008.1.2.5';
const jpegBaseline = '1.2.840.10008.1.2.4.50';

/** Naturalised metadata as the metadata reader gives it: frames, each a list of buffers. */
const natural = (patch: Record<string, unknown>, frames: number[][][]) => ({
  TransferSyntaxUID: explicitLE,
  Rows: 1,
  Columns: 2,
  SamplesPerPixel: 1,
  BitsAllocated: 16,
  PhotometricInterpretation: 'MONOCHROME2',
  PixelData: frames.map((pieces) => pieces.map((bytes) => Uint8Array.from(bytes).buffer)),
  ...patch,
});

const bytesOf = (n: Record<string, unknown>, index = 0) => Array.from(frameOf(n, index).bytes);

describe('the bytes of an uncompressed frame', () => {
  it.each([
    ['an odd-sized colour image without its padding byte', { Rows: 3, Columns: 3, SamplesPerPixel: 3, BitsAllocated: 8, PhotometricInterpretation: 'RGB' }, [[[...Array(27).keys(), 0]]], 0, [...Array(27).keys()]],
    ['a frame read in pieces', {}, [[[1, 2], [3, 4]]], 0, [1, 2, 3, 4]],
    ['frame 2 of a multi-frame image', { NumberOfFrames: 2 }, [[[1, 2, 3, 4]], [[5, 6, 7, 8]]], 1, [5, 6, 7, 8]],
    ['uncompressed YBR_FULL_422: four values per two pixels', { Columns: 4, SamplesPerPixel: 3, BitsAllocated: 8, PhotometricInterpretation: 'YBR_FULL_422' }, [[[...Array(8).keys(), 9, 9]]], 0, [...Array(8).keys()]],
    ['big-endian 16-bit values, turned little endian', { TransferSyntaxUID: bigEndian }, [[[0x12, 0x34, 0xab, 0xcd]]], 0, [0x34, 0x12, 0xcd, 0xab]],
    ['big-endian 32-bit values, stored as 16-bit words', { TransferSyntaxUID: bigEndian, Columns: 1, BitsAllocated: 32 }, [[[0x42, 0x43, 0x00, 0x0f]]], 0, [0x43, 0x42, 0x0f, 0x00]],
    ['big-endian 8-bit values, byte by byte', { TransferSyntaxUID: bigEndian, BitsAllocated: 8 }, [[[7, 9]]], 0, [7, 9]],
    // 3 × 5 pixels of 1 bit: frame 2 starts at bit 15
    ['1-bit frame 2 moved to bit 0', { Rows: 3, Columns: 5, BitsAllocated: 1, NumberOfFrames: 3 }, [[[0x00, 0x80, 0xff, 0x3f, 0, 0]]], 1, [0xff, 0x7f]],
  ])('%s', (_name, patch, frames, index, expected) => {
    const result = frameOf(natural(patch, frames), index);
    expect(result.transferSyntax).toBe(explicitLE);
    expect(Array.from(result.bytes)).toEqual(expected);
  });

  it.each([
    ['a frame shorter than its size', {}, [[[1, 2, 3]]], 0, 'ข้อมูลภาพในไฟล์ไม่ครบ (ไฟล์อาจถูกตัดหรือเสียหาย) (3 of 4 bytes)'],
    ['a frame past the last one', { NumberOfFrames: 2 }, [[[1, 2, 3, 4]], [[5, 6, 7, 8]]], 2, 'ไม่พบข้อมูลภาพของเฟรม 3 ในไฟล์'],
    ['no pixel data', {}, [], 0, 'ไม่พบข้อมูลภาพของเฟรม 1 ในไฟล์'],
  ])('fails for %s', (_name, patch, frames, index, text) => {
    expect(() => frameOf(natural(patch, frames), index)).toThrow(text);
  });
});

describe('the bytes of a compressed frame', () => {
  const soi = (n: number) => [0xff, 0xd8, n];
  const jpegFrames = { TransferSyntaxUID: jpegBaseline, NumberOfFrames: 2, BitsAllocated: 8 };

  it.each([
    ['one frame in several fragments', { TransferSyntaxUID: jpegBaseline, BitsAllocated: 8 }, [[[0xff, 0xd8], [1], [2]]], 0, [0xff, 0xd8, 1, 2]],
    ['frames by the offset table', jpegFrames, [[soi(1), [2]], [soi(3)]], 1, soi(3)],
    ['one fragment per frame without an offset table', jpegFrames, [[soi(1)], [soi(3)]], 0, soi(1)],
    ['frames of several fragments without an offset table, by their start markers', jpegFrames, [[soi(1)], [[4]], [soi(3)], [[5]]], 1, [...soi(3), 5]],
  ])('%s', (_name, patch, frames, index, expected) => {
    expect(bytesOf(natural(patch, frames), index)).toEqual(expected);
  });

  it('says which frame cannot be told apart when fragments are not one per frame and have no start marker', () => {
    const n = natural({ TransferSyntaxUID: rle, NumberOfFrames: 2 }, [[[1]], [[2]], [[3]]]);
    expect(() => frameOf(n, 1)).toThrow('ไม่พบข้อมูลภาพของเฟรม 2 ในไฟล์ (3 fragments for 2 frames)');
  });

  it('writes the colour decision into a colour JPEG that would be taken for YCbCr, and passes a grey one as it is', () => {
    const sof = [0xff, 0xc0, 0, 17, 8, 0, 1, 0, 1, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0];
    const colour = natural({ TransferSyntaxUID: jpegBaseline, SamplesPerPixel: 3, BitsAllocated: 8, PhotometricInterpretation: 'RGB' }, [[[0xff, 0xd8, ...sof]]]);
    expect(bytesOf(colour).slice(0, 6)).toEqual([0xff, 0xd8, 0xff, 0xee, 0, 14]);
    const grey = natural({ TransferSyntaxUID: jpegBaseline, BitsAllocated: 8 }, [[[0xff, 0xd8, ...sof]]]);
    expect(bytesOf(grey)).toEqual([0xff, 0xd8, ...sof]);
  });

  it('refuses colour JPEG Lossless above 8 bits, which its decoder fills only in part', () => {
    const n = natural({ TransferSyntaxUID: '1.2.840.10008.1.2.4.70', SamplesPerPixel: 3, PhotometricInterpretation: 'RGB' }, [[[0xff, 0xd8]]]);
    expect(() => frameOf(n, 0)).toThrow('ไม่รองรับรูปแบบข้อมูลภาพนี้ (JPEG Lossless, 3 samples of 16 bits)');
  });
});
