import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { parseDataSet } from '../dicom/parse';
import { admitDicomFile } from '../registry/admit';
import { cornerstoneImaging, setImagingLibrary, type ImagingLibrary } from '../registry/imaging';
import type { ImageRecord } from '../registry/records';
import { loadWithVoiFix } from '../registry/qmxLoader';
import { fixture } from '../testing/fixtures';
import { seenUids } from '../testing/seenUids';

const decoded: string[] = [];
let previous: ImagingLibrary;

beforeEach(() => {
  decoded.length = 0;
  // The real metadata and frame lookup; the decoder is only noted.
  previous = setImagingLibrary({
    ...cornerstoneImaging,
    loadImage: (id) => {
      decoded.push(id);
      return { promise: new Promise(() => {}) };
    },
  });
});
afterEach(() => setImagingLibrary(previous));

/** DCMTK's JPEG-LS image with its start of frame saying `lines` × `columns`, under a SOP Instance UID of its own. */
function jpegLs(lines: number, columns: number, uid: string): Uint8Array {
  const bytes = fixture('syntax/jpegls-lossless.dcm');
  const dataSet = parseDataSet(bytes);
  const fragment = dataSet.elements.x7fe00010.fragments![0];
  const sof = bytes.findIndex((b, i) => i >= fragment.position && b === 0xff && bytes[i + 1] === 0xf7);
  new DataView(bytes.buffer, bytes.byteOffset).setUint32(sof + 5, (lines << 16) | columns);
  const sop = dataSet.elements.x00080018;
  bytes.set(new TextEncoder().encode(uid.padEnd(sop.length, '\0')), sop.dataOffset);
  return bytes;
}

describe('a compressed frame checked before it is decoded', () => {
  it.each([
    ['says 30000 × 30000 for a 32 × 32 image', 30000, 30000, 'ข้อมูลภาพที่บีบอัดระบุขนาด 30000 × 30000 ใหญ่กว่าภาพ 32 × 32: ไม่ถอดรหัส'],
    ['says one column more', 32, 33, 'ข้อมูลภาพที่บีบอัดระบุขนาด 33 × 32 ใหญ่กว่าภาพ 32 × 32: ไม่ถอดรหัส'],
    ['agrees with the image', 32, 32, undefined],
  ])('a JPEG-LS frame that %s', async (_name, lines, columns, refusal) => {
    const record = (await admitDicomFile({ name: 'x.dcm', data: jpegLs(lines, columns, `1.2.3.${lines}.${columns}`) }, seenUids().isNew)) as ImageRecord;
    const load = loadWithVoiFix(record.imageIds[0]);
    if (refusal) {
      await expect(load.promise).rejects.toThrow(refusal);
      expect(decoded).toEqual([]);
    } else {
      expect(decoded).toEqual(record.imageIds);
    }
  });
});
