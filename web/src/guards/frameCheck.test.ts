import { describe, expect, it, vi } from 'vitest';
import { parseDataSet } from '../dicom/parse';
import { loadFrameImage } from '../imaging/decode/loadFrame';
import { admitDicomFile } from '../registry/admit';
import { imaging } from '../registry/imaging';
import type { ImageRecord } from '../registry/records';
import { fixture } from '../testing/fixtures';
import { seenUids } from '../testing/seenUids';

// The decoder is only noted: a refused frame must never reach it.
const decoded = vi.hoisted(() => [] as string[]);
vi.mock('@cornerstonejs/dicom-image-loader', async (original) => ({
  ...(await original<object>()),
  createImage: (imageId: string) => {
    decoded.push(imageId);
    return new Promise(() => {});
  },
}));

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
    ['says 30000 × 30000 for a 32 × 32 image', 30000, 30000, 'ขนาดภาพในข้อมูลที่บีบอัด (30000 × 30000) ไม่ตรงกับที่ไฟล์ระบุ (32 × 32)'],
    ['says one column more', 32, 33, 'ขนาดภาพในข้อมูลที่บีบอัด (33 × 32) ไม่ตรงกับที่ไฟล์ระบุ (32 × 32)'],
    ['agrees with the image', 32, 32, undefined],
  ])('a JPEG-LS frame that %s', async (_name, lines, columns, refusal) => {
    decoded.length = 0;
    const record = (await admitDicomFile({ name: 'x.dcm', data: jpegLs(lines, columns, `1.2.3.${lines}.${columns}`) }, seenUids().isNew)) as ImageRecord;
    const id = record.imageIds[0];
    const load = loadFrameImage(id, imaging().naturalized(id), 0);
    if (refusal) {
      await expect(load.promise).rejects.toThrow(refusal);
      expect(decoded).toEqual([]);
    } else {
      await vi.waitFor(() => expect(decoded).toEqual([id]));
    }
  });
});
