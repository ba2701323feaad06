import { describe, expect, it } from 'vitest';
import { fixture } from '../testing/fixtures';
import { seenUids } from '../testing/seenUids';
import { nativePixelData } from '../dicom/parse';
import { tagRows } from '../tags/tagRows';
import { admitDicomFile } from './admit';
import { frameSourceFor } from './heldFrames';
import { imaging } from './imaging';
import { changedFileMessage, originalBytes, originalEntry } from './originals';
import type { SplitOriginal } from './originals';
import type { ImageRecord } from './records';
import { ReleasedPixelData } from './releasedPixels';

/** Admits a fixture whose file reads again as `onDisk` gives it (the loaded bytes by default). */
async function admitReadable(path: string, onDisk?: (loaded: Uint8Array) => Uint8Array | Promise<Uint8Array>) {
  const loaded = fixture(path);
  const rereads: number[] = [];
  const reread = async () => {
    rereads.push(1);
    return onDisk ? onDisk(loaded.slice()) : loaded.slice();
  };
  const record = (await admitDicomFile({ name: path, data: loaded.slice(), reread }, seenUids().isNew)) as ImageRecord;
  const imageId = record.imageIds[0];
  return { imageId, loaded, rereads, natural: imaging().naturalized(imageId)! };
}

const pixelsOf = (file: Uint8Array) => {
  const element = nativePixelData(file)!;
  return file.slice(element.dataOffset, element.dataOffset + element.length);
};

const joined = (value: unknown) => new Uint8Array((value as (ArrayBuffer | Uint8Array)[][]).flat().flatMap((piece) => [...new Uint8Array(piece)]));

describe('a frame held once', () => {
  it('moves out at the first decode and reads again from the file, equal to the loaded pixels, for later ones', async () => {
    const { imageId, loaded, rereads, natural } = await admitReadable('syntax/explicit-le.dcm');
    const before = natural.PixelData;
    const first = frameSourceFor(imageId, natural)!;
    expect(first.movable).toBe(true);
    expect(await first.pixelData()).toBe(before);
    expect(natural.PixelData).toBeInstanceOf(ReleasedPixelData);
    expect((originalEntry(imageId) as SplitOriginal).frames).toBeUndefined();
    expect(rereads).toHaveLength(0);

    // The buffer moved away (as a transfer to the decoder leaves it).
    structuredClone(before, { transfer: (before as ArrayBuffer[][]).flat() as ArrayBuffer[] });
    const later = frameSourceFor(imageId, natural)!;
    expect(later.movable).toBe(false);
    expect(joined(await later.pixelData())).toEqual(pixelsOf(loaded));
    expect(await originalBytes(imageId)).toEqual(loaded);
    expect(rereads).toHaveLength(2);
  });

  it('gives the tag browser the same rows once its frame moved out', async () => {
    const { imageId, natural } = await admitReadable('syntax/explicit-le.dcm');
    const rows = () => tagRows(natural, String, () => undefined);
    const shown = rows();
    expect(shown.find((row) => row.name === 'PixelData')?.value).toMatch(/^<binary \d+ bytes>$/);
    frameSourceFor(imageId, natural);
    expect(natural.PixelData).toBeInstanceOf(ReleasedPixelData);
    expect(rows()).toEqual(shown);
  });

  const flip = (at: (file: Uint8Array) => number) => (file: Uint8Array) => {
    file[at(file)] ^= 0xff;
    return file;
  };
  it.each([
    ['a pixel byte changed', flip((file) => nativePixelData(file)!.dataOffset + 3)],
    ['a byte before the pixels changed', flip(() => 140)],
    ['a byte added at the end', (file: Uint8Array) => new Uint8Array([...file, 0])],
    ['the last byte cut off', (file: Uint8Array) => file.subarray(0, file.length - 1)],
    ['the file gone', (): Uint8Array => {
      throw new Error('failed to open file');
    }],
  ])('refuses the file read again with %s, for a decode and for the original', async (_name, onDisk) => {
    const { imageId, natural } = await admitReadable('syntax/explicit-le.dcm', onDisk);
    frameSourceFor(imageId, natural);
    await expect(frameSourceFor(imageId, natural)!.pixelData()).rejects.toThrow(changedFileMessage);
    await expect(originalBytes(imageId)).rejects.toThrow(changedFileMessage);
  });

  it.each([
    ['a file that cannot be read again', 'syntax/explicit-le.dcm', false],
    ['a file kept whole (compressed)', 'syntax/rle.dcm', true],
    ['a multi-frame object', 'studies/xa-2024/run.dcm', true],
  ])('stays in the metadata for %s', async (_name, path, readable) => {
    const loaded = fixture(path);
    const file = { name: path, data: loaded.slice(), ...(readable ? { reread: async () => loaded.slice() } : {}) };
    const record = (await admitDicomFile(file, seenUids().isNew)) as ImageRecord;
    const natural = imaging().naturalized(record.imageIds[0])!;
    const before = natural.PixelData;
    expect(frameSourceFor(record.imageIds[0], natural)).toBeUndefined();
    expect(natural.PixelData).toBe(before);
    expect(await originalBytes(record.imageIds[0])).toEqual(loaded);
  });
});
