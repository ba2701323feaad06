// Before a compressed frame is decoded: the frame its own header declares
// must fit the image its attributes describe, since the decoder allocates
// for the header's size (a 2 KB file could ask for gigabytes).

import { toNumber } from '../dicom/dicomText';
import { baseImageId } from '../registry/imageIds';
import { imaging } from '../registry/imaging';
import { declaredFrame, exceedsImage } from './codestreams';

/** The reason the frame of `imageId` is not decoded, or undefined when it may be. */
export function frameRefusal(imageId: string): string | undefined {
  const library = imaging();
  const frame = library.compressedFrame?.(imageId);
  if (!frame) return undefined;
  const declared = declaredFrame(frame.bytes, frame.transferSyntax);
  const natural = library.naturalized(baseImageId(imageId));
  if (!declared || !natural) return undefined;
  const image = {
    rows: toNumber(natural.Rows, 0),
    columns: toNumber(natural.Columns, 0),
    samplesPerPixel: toNumber(natural.SamplesPerPixel, 1),
    bitsAllocated: toNumber(natural.BitsAllocated, 0),
  };
  if (!exceedsImage(declared, image)) return undefined;
  return `ข้อมูลภาพที่บีบอัดระบุขนาด ${declared.width} × ${declared.height} ใหญ่กว่าภาพ ${image.columns} × ${image.rows}: ไม่ถอดรหัส`;
}
