import { describe, expect, it } from 'vitest';
import { fixture, fixtureFiles } from '../testing/fixtures';
import { quickHeader } from '../dicom/quickHeader';
import { seenUids } from '../testing/seenUids';
import { admitDicomFile, registerDicom } from './admit';
import type { Admission } from './admit';
import { clearImages, forgetImages } from './fileRegistry';
import { imaging } from './imaging';
import { nextLocalId } from './imageIds';
import { hasOriginal, originalBytes, originalEntry } from './originals';
import { overlayPlanesOf } from './overlays';
import type { ImageRecord, ReportRecord } from './records';

function numberOf(id: string): number {
  return Number(/^qmx:(\d+)/.exec(id)![1]);
}

function asImage(result: Admission): ImageRecord {
  if (typeof result !== 'object' || result.kind === 'report') throw new Error(`not an image: ${String(result)}`);
  return result;
}

function frameValues(imageId: string): number[] {
  const pixelData = imaging().naturalized(imageId)!.PixelData as ArrayBuffer[][];
  return [...new Uint16Array(pixelData[0][0])];
}

describe('admitDicomFile', () => {
  it.each([
    ['a 131-byte buffer', 'broken/short.bin'],
    ['"DICM" at another offset', 'broken/dicm-elsewhere.bin'],
    ['a non-image object that is no report', 'reports/not-a-report.dcm'],
    ['a PDF object whose document is not a PDF', 'reports/pdf-not-pdf.dcm'],
    ['a structured report without lines', 'reports/sr-empty.dcm'],
  ])('gives nothing for %s', async (_name, path) => {
    expect(await admitDicomFile({ name: path, data: fixture(path) }, seenUids().isNew)).toBeUndefined();
  });

  it.each([
    ['a copy cut short inside its pixel data', 'broken/truncated-copy.dcm'],
    ['8130 of 8192 bytes of pixel data', 'toolkit/pixel-data-cut-short.dcm'],
  ])('calls an image unreadable, not a non-image: %s', async (_name, path) => {
    expect(await admitDicomFile({ name: path, data: fixture(path) }, seenUids().isNew)).toBe('unreadable');
  });

  it('opens an image holding a private undefined-length UN sequence, and keeps the file as loaded', async () => {
    const file = fixture('toolkit/un-sequence-undefined-length.dcm');
    const loaded = file.slice();
    const record = asImage(await admitDicomFile({ name: 'un', data: file }, seenUids().isNew));
    expect(imaging().naturalized(record.imageIds[0])?.Rows).toBe(8);
    expect(await originalBytes(record.imageIds[0])).toEqual(loaded);
  });

  it.each([
    ['reports/pdf.dcm', 'pdf'],
    ['reports/sr.dcm', 'sr'],
    ['reports/video-h264.dcm', 'video'],
  ])('hands %s to the report reader', async (path, format) => {
    const result = (await admitDicomFile({ name: path, data: fixture(path) }, seenUids().isNew)) as ReportRecord;
    expect(result.kind).toBe('report');
    expect(result.format).toBe(format);
  });

  it('gives a record and then "duplicate" for the same file twice in one batch, using one number', async () => {
    const uids = seenUids();
    const before = numberOf(nextLocalId());
    const [first, second] = await Promise.all([
      admitDicomFile({ name: 'a', data: fixture('syntax/explicit-le.dcm') }, uids.isNew, uids.unsee),
      admitDicomFile({ name: 'b', data: fixture('syntax/explicit-le.dcm') }, uids.isNew, uids.unsee),
    ]);
    expect(numberOf(asImage(first).imageIds[0])).toBe(before + 1);
    expect(second).toBe('duplicate');
    expect(numberOf(nextLocalId())).toBe(before + 2);
  });

  it('gives "duplicate" for a report seen before', async () => {
    const uids = seenUids();
    await admitDicomFile({ name: 'a', data: fixture('reports/pdf.dcm') }, uids.isNew, uids.unsee);
    expect(await admitDicomFile({ name: 'b', data: fixture('reports/pdf.dcm') }, uids.isNew, uids.unsee)).toBe('duplicate');
  });

  it('does not let a damaged copy that arrives first make the good copy a duplicate', async () => {
    const together = seenUids();
    const [bad, good] = await Promise.all([
      admitDicomFile({ name: 'bad', data: fixture('broken/truncated-copy.dcm') }, together.isNew, together.unsee),
      admitDicomFile({ name: 'good', data: fixture('syntax/explicit-le.dcm') }, together.isNew, together.unsee),
    ]);
    expect(bad).toBe('unreadable');
    expect(asImage(good).modality).toBe('CT');

    const oneAfterAnother = seenUids();
    expect(await admitDicomFile({ name: 'bad', data: fixture('broken/truncated-copy.dcm') }, oneAfterAnother.isNew, oneAfterAnother.unsee)).toBe('unreadable');
    expect(oneAfterAnother.seen.size).toBe(0);
    asImage(await admitDicomFile({ name: 'good', data: fixture('syntax/explicit-le.dcm') }, oneAfterAnother.isNew, oneAfterAnother.unsee));
  });

  it('registers a multi-frame object with one id per frame', async () => {
    const record = asImage(await admitDicomFile({ name: 'xa', data: fixture('studies/xa-2024/run.dcm') }, seenUids().isNew));
    const base = record.imageIds[0].split('?')[0];
    expect(record.imageIds).toEqual([`${base}?frame=1`, `${base}?frame=2`, `${base}?frame=3`]);
    expect(record.modality).toBe('XA');
  });

  it('fills a record from the file, defaults where values are missing', async () => {
    const ct = asImage(await admitDicomFile({ name: 'ct', data: fixture('studies/ct-2024/ct-2024-002-003.dcm') }, seenUids().isNew));
    expect(ct).toMatchObject({
      instanceNumber: 3,
      studyDate: '20240110',
      studyTime: '102000',
      studyDescription: 'CT ABDOMEN',
      seriesNumber: 2,
      seriesDescription: 'NC 5mm',
      sliceThickness: 5,
      modality: 'CT',
      patientName: 'นายสมชาย ใจดี',
      patientId: '0012345',
      patientSex: 'M',
      patientAge: '044Y',
      patientBirthDate: '19800101',
    });
    const bare = asImage(await admitDicomFile({ name: 'bare', data: fixture('pixels/no-uids.dcm') }, seenUids().isNew));
    const id = bare.imageIds[0];
    expect(bare).toMatchObject({
      sopUID: id,
      studyUID: `study-${id}`,
      seriesUID: `series-${id}`,
      instanceNumber: 9007199254740991,
      seriesNumber: 9007199254740991,
      sliceThickness: 0,
    });
  });

  it.each([
    ['thai/tis620-none.dcm', 'สมชาย ใจดี', 'ตรวจ'],
    ['thai/iso-ir-166.dcm', 'สมชาย ใจดี', 'ตรวจ'],
    ['thai/iso2022-ir-166.dcm', 'สมชาย ใจดี', 'ตรวจ'],
    ['thai/utf8.dcm', 'สมชาย ใจดี', 'ตรวจ'],
    ['thai/latin1.dcm', 'Müller Jürgen', 'Routine'],
  ])('reads the names of %s', async (path, name, description) => {
    const record = asImage(await admitDicomFile({ name: path, data: fixture(path) }, seenUids().isNew));
    expect(record.patientName).toBe(name);
    expect(record.studyDescription).toBe(description);
  });
});

describe('transfer syntaxes', () => {
  it.each(fixtureFiles('syntax'))('registers %s with its frame data and its bytes as loaded', async (path) => {
    const loaded = fixture(path);
    const syntax = quickHeader(loaded)!.transferSyntax;
    const record = asImage(await admitDicomFile({ name: path, data: fixture(path) }, seenUids().isNew));
    const natural = imaging().naturalized(record.imageIds[0])!;
    expect([natural.Rows, natural.Columns]).toEqual([32, 32]);
    expect(natural.PixelData).toBeDefined();
    const split = syntax === '1.2.840.10008.1.2' || syntax === '1.2.840.10008.1.2.1';
    expect(originalEntry(record.imageIds[0]) instanceof Uint8Array).toBe(!split);
    expect(await originalBytes(record.imageIds[0])).toEqual(loaded);
  });
});

describe('the high-bit fix', () => {
  it('clears bits above Bits Stored for the library and keeps the file as loaded', async () => {
    for (const path of ['pixels/high-bit.dcm', 'pixels/high-bit-implicit.dcm']) {
      const loaded = fixture(path);
      const record = asImage(await admitDicomFile({ name: path, data: fixture(path) }, seenUids().isNew));
      const values = frameValues(record.imageIds[0]);
      expect(Math.max(...values)).toBeLessThanOrEqual(4095);
      expect(values[3]).toBe((3 * 37) % 4096);
      expect(originalEntry(record.imageIds[0])).toBeInstanceOf(Uint8Array);
      expect(await originalBytes(record.imageIds[0])).toEqual(loaded);
    }
  });

  it.each([
    ['signed pixels', 'pixels/high-bit-signed.dcm'],
    ['High Bit 15 with Bits Stored 12', 'pixels/high-bit-not-low.dcm'],
  ])('leaves %s alone', async (_name, path) => {
    const record = asImage(await admitDicomFile({ name: path, data: fixture(path) }, seenUids().isNew));
    expect(Math.max(...frameValues(record.imageIds[0]))).toBeGreaterThan(0x8000);
    expect(originalEntry(record.imageIds[0])).not.toBeInstanceOf(Uint8Array);
  });

  it('leaves big-endian pixels alone', async () => {
    const loaded = fixture('pixels/high-bit-big-endian.dcm');
    const data = loaded.slice();
    const record = asImage(await admitDicomFile({ name: 'be', data }, seenUids().isNew));
    expect(data).toEqual(loaded);
    expect(await originalBytes(record.imageIds[0])).toEqual(loaded);
  });

  it('makes no copy and changes nothing when every sample fits', async () => {
    const loaded = fixture('pixels/high-bit-clean.dcm');
    const data = loaded.slice();
    const record = asImage(await admitDicomFile({ name: 'clean', data }, seenUids().isNew));
    expect(data).toEqual(loaded);
    expect(originalEntry(record.imageIds[0])).not.toBeInstanceOf(Uint8Array);
  });
});

describe('registerDicom', () => {
  it('keeps the overlay planes of the file', async () => {
    const record = await registerDicom('qmx:overlay-test', fixture('pixels/overlay.dcm'));
    expect(record).toBeDefined();
    expect(overlayPlanesOf('qmx:overlay-test?frame=1')).toEqual([
      expect.objectContaining({ rows: 4, columns: 4, top: 2, left: 4, frames: 1 }),
    ]);
  });

  it('gives nothing for a video object even with Rows, and leaves nothing behind', async () => {
    expect(await registerDicom('pacs:1', fixture('reports/video-h264.dcm'))).toBeUndefined();
    expect(await registerDicom('pacs:2', fixture('broken/truncated-copy.dcm'))).toBeUndefined();
    expect(hasOriginal('pacs:2')).toBe(false);
    expect(imaging().naturalized('pacs:2')).toBeUndefined();
  });
});

describe('forgetting images', () => {
  it('forgets a study and keeps counting after Close All', async () => {
    const uids = seenUids();
    const kept = asImage(await admitDicomFile({ name: 'a', data: fixture('syntax/explicit-le.dcm') }, uids.isNew));
    const gone = asImage(await admitDicomFile({ name: 'b', data: fixture('studies/xa-2024/run.dcm') }, uids.isNew));
    forgetImages(gone.imageIds);
    expect(hasOriginal(gone.imageIds[0])).toBe(false);
    expect(imaging().naturalized(gone.imageIds[1])).toBeUndefined();
    expect(hasOriginal(kept.imageIds[0])).toBe(true);
    expect(imaging().naturalized(kept.imageIds[0])).toBeDefined();

    const last = numberOf(gone.imageIds[0]);
    clearImages();
    expect(hasOriginal(kept.imageIds[0])).toBe(false);
    expect(imaging().naturalized(kept.imageIds[0])).toBeUndefined();
    const next = asImage(await admitDicomFile({ name: 'c', data: fixture('syntax/implicit-le.dcm') }, seenUids().isNew));
    expect(numberOf(next.imageIds[0])).toBe(last + 1);
  });

  it('forgets qmx:1 without touching qmx:10', async () => {
    await registerDicom('qmx:1', fixture('syntax/explicit-le.dcm'));
    await registerDicom('qmx:10', fixture('syntax/implicit-le.dcm'));
    forgetImages(['qmx:1']);
    expect(hasOriginal('qmx:1')).toBe(false);
    expect(hasOriginal('qmx:10')).toBe(true);
    expect(imaging().naturalized('qmx:10')).toBeDefined();
  });
});
