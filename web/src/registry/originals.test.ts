import { describe, expect, it } from 'vitest';
import { fixture } from '../testing/fixtures';
import { seenUids } from '../testing/seenUids';
import { admitDicomFile } from './admit';
import { changedPixelsMessage, hasOriginal, keepOriginal, originalBytes, originalEntry, splitOriginal } from './originals';
import type { SplitOriginal } from './originals';
import type { ImageRecord } from './records';
import { nativePixelData } from '../dicom/parse';

async function admit(path: string): Promise<{ record: ImageRecord; loaded: Uint8Array }> {
  const bytes = fixture(path);
  const loaded = bytes.slice();
  const record = await admitDicomFile({ name: path, data: bytes }, seenUids().isNew);
  if (typeof record !== 'object' || record.kind === 'report') throw new Error(`${path} was not registered`);
  return { record: record as ImageRecord, loaded };
}

const explicitLE = '1.2.840.10008.1.2.1';

describe('keeping the bytes of registered files', () => {
  it.each([
    ['syntax/explicit-le.dcm', true],
    ['syntax/implicit-le.dcm', true],
    ['pixels/odd-length.dcm', true],
    ['studies/xa-2024/run.dcm', true],
    ['studies/us-2024/liver.dcm', true],
    ['syntax/explicit-be.dcm', false],
    ['syntax/deflated.dcm', false],
    ['syntax/rle.dcm', false],
    ['syntax/jpeg-baseline.dcm', false],
    ['syntax/jpegls-lossless.dcm', false],
    ['syntax/j2k-lossless.dcm', false],
    ['syntax/htj2k-lossless.dcm', false],
    ['syntax/jxl-lossless.dcm', false],
    ['syntax/encapsulated-uncompressed.dcm', false],
  ])('%s is split: %s, and rebuilds byte for byte', async (path, split) => {
    const { record, loaded } = await admit(path);
    const entry = originalEntry(record.imageIds[0]);
    expect(entry instanceof Uint8Array).toBe(!split);
    expect(await originalBytes(record.imageIds[0])).toEqual(loaded);
  });

  it('answers for every frame id of a multi-frame object alike', async () => {
    const { record, loaded } = await admit('studies/xa-2024/run.dcm');
    expect(record.imageIds).toHaveLength(3);
    const base = record.imageIds[0].split('?')[0];
    for (const id of [base, `${base}?frame=1`, `${base}?frame=3`]) {
      expect(hasOriginal(id)).toBe(true);
      expect(await originalBytes(id)).toEqual(loaded);
    }
    expect(hasOriginal('qmx:999999')).toBe(false);
    expect(await originalBytes('qmx:999999')).toBeUndefined();
  });

  it('refuses to rebuild once a shared frame changed, and keeps the entry', async () => {
    const { record } = await admit('syntax/explicit-le.dcm');
    const entry = originalEntry(record.imageIds[0]) as SplitOriginal;
    const frame = new Uint8Array(entry.frames![0] as ArrayBuffer);
    frame[10] ^= 0xff;
    await expect(originalBytes(record.imageIds[0])).rejects.toThrow(changedPixelsMessage);
    expect(originalEntry(record.imageIds[0])).toBe(entry);
    frame[10] ^= 0xff;
    expect(await originalBytes(record.imageIds[0])).toBeInstanceOf(Uint8Array);

    const whole = await admit('syntax/rle.dcm');
    expect(await originalBytes(whole.record.imageIds[0])).toEqual(whole.loaded);
  });
});

describe('splitOriginal', () => {
  const file = fixture('pixels/odd-length.dcm');
  const element = nativePixelData(file)!;
  const pixels = (length: number) => file.slice(element.dataOffset, element.dataOffset + length).buffer;

  it('splits frames one byte shorter than the element, the padding byte opening the tail', async () => {
    expect(element.length).toBe(26);
    const entry = splitOriginal(file, { PixelData: [[pixels(25)]] }, explicitLE) as SplitOriginal;
    expect(entry.head).toHaveLength(element.dataOffset);
    expect(entry.tail[0]).toBe(file[element.dataOffset + 25]);
    expect(entry.tail).toHaveLength(file.length - element.dataOffset - 25);
    keepOriginal('qmx:split-odd', entry);
    expect(await originalBytes('qmx:split-odd')).toEqual(file);
  });

  it.each([
    ['a compressed syntax', { PixelData: [[pixels(26)]] }, '1.2.840.10008.1.2.4.50'],
    ['big endian', { PixelData: [[pixels(26)]] }, '1.2.840.10008.1.2.2'],
    ['no frames', { PixelData: [] }, explicitLE],
    ['no Pixel Data', {}, explicitLE],
    ['frames that are not byte buffers', { PixelData: [[[1, 2, 3]]] }, explicitLE],
    ['frames too short', { PixelData: [pixels(20)] }, explicitLE],
    ['frames too long', { PixelData: [pixels(26), pixels(2)] }, explicitLE],
  ])('keeps the file whole for %s', (_name, metadata, syntax) => {
    expect(splitOriginal(file, metadata, syntax)).toBe(file);
  });

  it('keeps the file whole when one byte of the frames differs from the file', () => {
    const frame = new Uint8Array(pixels(26));
    frame[7] ^= 1;
    expect(splitOriginal(file, { PixelData: [frame.buffer] }, explicitLE)).toBe(file);
  });

  it('keeps the file whole when it cannot be parsed', () => {
    const cut = file.slice(0, element.dataOffset + 10);
    expect(splitOriginal(cut, { PixelData: [pixels(26)] }, explicitLE)).toBe(cut);
  });
});
