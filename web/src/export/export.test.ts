import { describe, expect, it, vi } from 'vitest';
import { bmpBytes, bmpStride } from './bmp';
import { filesOfImages } from '../dsa/ids';
import { dicomFolderFiles } from './dicomFiles';
import { dicomBase, modalityPart, pathInFolder, pictureBase } from './fileNames';
import { runExport } from './exportActions';
import { saveFilesToFolder } from './saveAndClipboard';
import { directionLetters, oppositeLetters } from '../viewport/orientationMarkers';
import type { SaveHost } from './saveAndClipboard';

/** RGBA pixels where pixel (x, y) is (x, y, 100 + x + 10y). */
function pixels(width: number, height: number): Uint8Array {
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) out.set([x, y, 100 + x + 10 * y, 255], (y * width + x) * 4);
  return out;
}

describe('BMP bytes', () => {
  it.each([
    [3, 2, 12, 78],
    [4, 2, 12, 78],
    [1, 1, 4, 58],
    [5, 3, 16, 102],
  ])('%i × %i: stride %i, %i bytes with the header fields', (w, h, stride, size) => {
    const bmp = bmpBytes(pixels(w, h), w, h);
    const view = new DataView(bmp.buffer);
    expect(bmpStride(w)).toBe(stride);
    expect(bmp.length).toBe(size);
    expect([view.getUint16(0, true), view.getUint32(2, true), view.getUint32(10, true), view.getUint32(14, true)]).toEqual([19778, size, 54, 40]);
    expect([view.getInt32(18, true), view.getInt32(22, true), view.getUint16(26, true), view.getUint16(28, true)]).toEqual([w, h, 1, 24]);
    expect([view.getUint32(30, true), view.getUint32(34, true)]).toEqual([0, stride * h]);
  });

  it('stores rows bottom-up as blue, green, red with zero padding', () => {
    const bmp = bmpBytes(pixels(3, 2), 3, 2);
    // first stored row = the picture's bottom row (y = 1)
    expect([...bmp.subarray(54, 66)]).toEqual([110, 1, 0, 111, 1, 1, 112, 1, 2, 0, 0, 0]);
    expect([...bmp.subarray(66, 78)]).toEqual([100, 0, 0, 101, 0, 1, 102, 0, 2, 0, 0, 0]);
  });
});

describe('export file names', () => {
  it.each([
    ['CT', 'CT'],
    ['', 'image'],
    ['../../x', 'x'],
    ['/', 'image'],
    ['M R\\..', 'MR'],
    ['OT_2', 'OT_2'],
    ['ซีที', 'image'],
  ])('modality %j gives %j', (modality, part) => expect(modalityPart(modality)).toBe(part));

  it('uses series number 1 when the series has none', () => {
    expect(pictureBase('CT', 9007199254740991)).toBe('CT-series1');
    expect(pictureBase('MR', 4)).toBe('MR-series4');
  });

  it.each([
    ['20240131', '1.2.3.4.5.6789#dsa', 'CT-20240131-series3-23456789'],
    ['2024013', '1.2.3', 'CT-nodate-series3-123'],
    ['', 'a.b-c#1', 'CT-nodate-series3-abc1'],
  ])('DICOM base for date %j and key %j', (date, key, base) => expect(dicomBase('CT', date, 3, key)).toBe(base));

  it.each(['', '.', '..', 'a/b', '..\\x', 'a\0b'])('refuses %j as a file name inside a folder', (name) =>
    expect(() => pathInFolder('/out', name)).toThrow(),
  );

  it('puts a plain name directly inside the folder', () => {
    expect(pathInFolder('/out/', 'CT-x.dcm')).toBe('/out/CT-x.dcm');
  });
});

describe('DICOM files of a series', () => {
  const store = (loaded: string[]) => ({ has: (id: string) => loaded.includes(id), bytes: (id: string) => new TextEncoder().encode(id) });

  it('numbers files by their place in the series and counts the ones not yet loaded', () => {
    const ids = filesOfImages(['qmx:1?frame=1', 'qmx:1?frame=2', 'pacs:2', 'qmx:3', 'pacs:4']);
    expect(ids).toEqual(['qmx:1', 'pacs:2', 'qmx:3', 'pacs:4']);
    const { files, missing } = dicomFolderFiles({ modality: '../CT', studyDate: '20200101', seriesNumber: 2, seriesKey: '1.2.840.99' }, ids, (i) => i + 1, store(['qmx:1', 'qmx:3']));
    expect(files.map((f) => f.name)).toEqual(['CT-20200101-series2-1284099-image1.dcm', 'CT-20200101-series2-1284099-image3.dcm']);
    expect(missing).toBe(2);
  });

  const host = (folder: unknown) => {
    const written: string[] = [];
    const h: SaveHost = {
      inShell: true,
      invoke: vi.fn(async () => folder),
      invokeRaw: vi.fn(async (_cmd: string, _body: Uint8Array, headers?: Record<string, string>) => {
        written.push(decodeURIComponent(headers?.path ?? ''));
      }),
      download: vi.fn(),
    };
    return { h, written };
  };

  it('writes every file inside the chosen folder, one after another', async () => {
    const { h, written } = host('/home/u/out');
    const n = await saveFilesToFolder([{ name: 'a.dcm', data: () => new Uint8Array([1]) }, { name: 'b.dcm', data: () => new Uint8Array([2]) }], h);
    expect(n).toBe(2);
    expect(written).toEqual(['/home/u/out/a.dcm', '/home/u/out/b.dcm']);
  });

  it('writes nothing when one name would leave the folder', async () => {
    const { h, written } = host('/home/u/out');
    await expect(saveFilesToFolder([{ name: 'a.dcm', data: () => new Uint8Array([1]) }, { name: '../x.dcm', data: () => new Uint8Array([2]) }], h)).rejects.toThrow();
    expect(written).toEqual([]);
  });

  it('gives undefined and writes nothing when the folder dialog is cancelled', async () => {
    const { h, written } = host(null);
    expect(await saveFilesToFolder([{ name: 'a.dcm', data: () => new Uint8Array([1]) }], h)).toBeUndefined();
    expect(written).toEqual([]);
  });
});

describe('DICOM files of a subtraction (DSA) cell', () => {
  // A run of one 3-frame file loaded from a local folder, shown subtracted.
  const frames = [1, 2, 3].map((k) => `qmx:7?frame=${k}`);
  const shown = frames.map((f) => `dsa:${encodeURIComponent(f)}`);

  it.each([
    ['dicom', ['/out/one.dcm'], 'บันทึกไฟล์ DICOM แล้ว (มีชื่อ/HN ผู้ป่วยในไฟล์) · เป็นไฟล์ต้นฉบับก่อนลบ mask'],
    ['dicom-series', ['/out/XA-20240111-series3-12312345-image1.dcm'], 'บันทึก 1 ไฟล์ DICOM แล้ว (มีชื่อ/HN ผู้ป่วยในไฟล์) · เป็นไฟล์ต้นฉบับก่อนลบ mask'],
  ] as const)('%s saves the file the subtraction was made from and says so', async (key, paths, message) => {
    const written: [string, number][] = [];
    const statuses: string[] = [];
    const host: SaveHost = {
      inShell: true,
      invoke: vi.fn(async (command: string) => (command === 'plugin:dialog|save' ? '/out/one.dcm' : '/out')),
      invokeRaw: vi.fn(async (_cmd: string, body: Uint8Array, headers?: Record<string, string>) => void written.push([decodeURIComponent(headers?.path ?? ''), body.length])),
      download: vi.fn(),
    };
    const viewport = { getCurrentImageIdIndex: () => 1, getCurrentImageId: () => shown[1], getImageIds: () => shown };
    await runExport(key, {
      viewport: viewport as never,
      series: { key: '1.2.3.12345#dsa', number: 3, description: 'Run · DSA', modality: 'XA', thickness: 0, imageIds: shown } as never,
      study: { date: '20240111' } as never,
      mac: false,
      host,
      originals: { has: (id) => id === 'qmx:7', bytes: (id) => (id === 'qmx:7' ? new Uint8Array(300) : undefined) },
      countUse: () => {},
      countFail: () => {},
      showStatus: (text) => statuses.push(text),
    });
    expect(written).toEqual(paths.map((p) => [p, 300]));
    expect(statuses).toEqual([message]);
  });
});

describe('orientation letters of a screen direction', () => {
  it.each([
    [[1, 0, 0], 'L'],
    [[-1, 0, 0], 'R'],
    [[0, 1, 0], 'P'],
    [[0, 0, -1], 'F'],
    [[Math.cos(Math.PI / 6), 0, Math.sin(Math.PI / 6)], 'LH'],
    [[Math.cos(Math.PI / 18), -Math.sin(Math.PI / 18), 0], 'L'],
    [[0, 0, 0], ''],
  ])('%j reads %j', (v, letters) => expect(directionLetters(v as [number, number, number])).toBe(letters));

  it('swaps every letter for its opposite', () => expect(oppositeLetters('LAH')).toBe('RPF'));
});
