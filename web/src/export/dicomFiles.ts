// The DICOM files of the current image or of a whole series, as they were
// loaded: named by modality, study date, series number and series key,
// numbered by their place in the series. Images whose bytes have not
// arrived (PACS downloads still running) are left out and counted. A
// subtraction (DSA) saves the file it was made from (filesOfImages).

import { hasOriginal, originalBytes } from '../registry/originals';
import { dicomBase } from './fileNames';
import type { FolderFile } from './saveAndClipboard';

export const notLoadedText = 'ภาพนี้ยังโหลดจาก PACS ไม่เสร็จ';

export interface DicomSource {
  modality: string;
  studyDate: string | undefined;
  seriesNumber: number;
  seriesKey: string;
}

export interface OriginalStore {
  has(imageId: string): boolean;
  bytes(imageId: string): Uint8Array | undefined | Promise<Uint8Array | undefined>;
}

export const registryOriginals: OriginalStore = { has: hasOriginal, bytes: originalBytes };

/**
 * The files to write: `number` gives each id's number in its name (the
 * current image's index + 1 for one file, the place in the list for a series).
 */
export function dicomFolderFiles(
  source: DicomSource,
  baseIds: string[],
  number: (index: number) => number,
  store: OriginalStore = registryOriginals,
): { files: FolderFile[]; missing: number } {
  const base = dicomBase(source.modality, source.studyDate, source.seriesNumber, source.seriesKey);
  const files: FolderFile[] = [];
  baseIds.forEach((id, index) => {
    if (!store.has(id)) return;
    files.push({
      name: `${base}-image${number(index)}.dcm`,
      data: async () => {
        const bytes = await store.bytes(id);
        if (!bytes) throw new Error(notLoadedText);
        return bytes;
      },
    });
  });
  return { files, missing: baseIds.length - files.length };
}
