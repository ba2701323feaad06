// Every DICOM object the page shows enters here: the Part 10 signature, the
// quick header, reports, duplicates, the high-bit fix, overlays, and
// registration under a page image id.

import { dicomStringReader, setImageCharset, toNumber } from '../dicom/dicomText';
import { redecodeCodeExtensions } from '../dicom/codeExtensions';
import { withUnLengthsDefined } from '../dicom/declaredLengths';
import { deflatedExplicitLittleEndian, inflatedFile } from '../dicom/parse';
import { quickHeader } from '../dicom/quickHeader';
import { pixelRefusal } from '../guards/pixelFacts';
import type { QuickHeader } from '../dicom/quickHeader';
import { isVideoSyntax } from '../reports/reportMediaType';
import { readReport } from '../reports/readReport';
import { keepBitFramesAsStored } from './bitFrames';
import { maskHighBits } from './highBits';
import { nextLocalId, objectImageIds } from './imageIds';
import { imaging } from './imaging';
import { dropOverlayPlanes, keepOverlayPlanes } from './overlays';
import { dropOriginal, keepOriginal, splitOriginal, type RereadFile } from './originals';
import { imageRecordOf } from './records';
import type { ImageRecord, ReportRecord } from './records';
import { registryHooks } from './registryHooks';

export interface NamedBuffer {
  name: string;
  /** The file's bytes; the registry takes them over. */
  data: Uint8Array;
  /** Reads the same file again, where it can be (a plain file on disk). */
  reread?: RereadFile;
}

/**
 * What became of a file: its record, "duplicate", "unreadable" (an image the
 * page cannot read: cut short, damaged), or undefined (not an image).
 */
export type Admission = ImageRecord | ReportRecord | 'duplicate' | 'unreadable' | undefined;

function hasPart10Signature(bytes: Uint8Array): boolean {
  return bytes.length >= 132 && bytes[128] === 0x44 && bytes[129] === 0x49 && bytes[130] === 0x43 && bytes[131] === 0x4d;
}

function notAnImage(header: QuickHeader): boolean {
  return header.rows === 0 || isVideoSyntax(header.transferSyntax);
}

function wholeArrayBuffer(bytes: Uint8Array): ArrayBuffer {
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength && bytes.buffer instanceof ArrayBuffer) {
    return bytes.buffer;
  }
  return bytes.slice().buffer;
}

/**
 * Registers an image under a given id; undefined when it is not an image this
 * page can show. `bytesSpare`: the caller gives the bytes' buffer over and
 * never reads it again. `reread`: how the file can be read again.
 */
export async function registerDicom(
  imageId: string,
  bytes: Uint8Array,
  header?: QuickHeader,
  bytesSpare = false,
  reread?: RereadFile,
): Promise<ImageRecord | undefined> {
  const head = header ?? quickHeader(bytes);
  if (head && notAnImage(head)) return undefined;
  // A frame larger than the page shows, or native pixels shorter than declared, is not loaded.
  if (head && pixelRefusal(head.pixels)) return undefined;
  const untouched = head ? maskHighBits(bytes, head) : undefined;
  const library = imaging();
  try {
    const inflated = head?.transferSyntax === deflatedExplicitLittleEndian ? inflatedFile(bytes) : bytes;
    // The library sizes buffers from declared lengths: they must fit the file.
    const parsed = withUnLengthsDefined(inflated);
    if (!parsed) throw new Error('an element runs past the end of the file');
    await library.parseMetadata(imageId, wholeArrayBuffer(parsed));
    const natural = library.naturalized(imageId);
    if (!natural || !toNumber(natural.Rows, 0) || !toNumber(natural.Columns, 0)) throw new Error('not an image');
    keepBitFramesAsStored(natural, parsed);
    keepOriginal(imageId, untouched ?? splitOriginal(bytes, natural, head?.transferSyntax ?? '', bytesSpare, reread));
    if (head && head.overlays.length > 0) keepOverlayPlanes(imageId, head.overlays);
    if (head) {
      setImageCharset(imageId, head.charset);
      redecodeCodeExtensions(natural, parsed, head.charset);
    }
    const read = dicomStringReader(imageId);
    const imageIds = objectImageIds(imageId, toNumber(natural.NumberOfFrames, 1));
    registryHooks().recordCalibration(imageIds, natural);
    const sopUID = read(natural.SOPInstanceUID);
    if (sopUID) registryHooks().linkMeasurements(imageId, sopUID, imageIds);
    return imageRecordOf(imageId, imageIds, natural, read);
  } catch {
    // Nothing of a refused object stays behind.
    dropOriginal(imageId);
    dropOverlayPlanes(imageId);
    try {
      library.forgetMetadata(new Set([imageId]));
    } catch {
      // nothing to forget
    }
    return undefined;
  }
}

/** Registrations in flight by SOP Instance UID: whether each ended registered. */
const inFlight = new Map<string, Promise<boolean>>();

/**
 * Admits one file. `isNew` answers whether a SOP Instance UID is new and
 * notes it as seen when it answers true; `unsee` takes that back when the
 * object then fails to register, so a later good copy is not a duplicate.
 */
export async function admitDicomFile(
  file: NamedBuffer,
  isNew: (sopUID: string) => boolean,
  unsee: (sopUID: string) => void = () => {},
): Promise<Admission> {
  const bytes = file.data;
  if (!hasPart10Signature(bytes)) return undefined;
  const header = quickHeader(bytes);
  if (header && notAnImage(header)) {
    const report = readReport(bytes);
    if (report && !isNew(report.sopUID)) return 'duplicate';
    return report;
  }
  const uid = header?.sopUID ?? '';
  if (uid !== '') {
    while (!isNew(uid)) {
      const earlier = inFlight.get(uid);
      if (!earlier || (await earlier)) return 'duplicate';
    }
  }
  const registration = (async () => {
    // the registry takes an admitted file's bytes over
    const record = await registerDicom(nextLocalId(), bytes, header, true, file.reread);
    if (!record && uid !== '') unsee(uid);
    return record ?? 'unreadable';
  })();
  if (uid !== '') {
    const done = registration.then((record) => record !== 'unreadable');
    inFlight.set(uid, done);
    void done.then(() => {
      if (inFlight.get(uid) === done) inFlight.delete(uid);
    });
  }
  return registration;
}
