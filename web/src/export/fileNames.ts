// Names of exported files. Every part that comes from a file (the modality,
// the series key) is cut down to letters, digits and "_", so a crafted value
// such as "../../x" can never lead a name out of the chosen folder.

import { unnumbered } from '../registry/records';

/** Letters, digits and "_" of the modality, else "image". */
export function modalityPart(modality: string | undefined): string {
  const kept = (modality ?? '').replace(/[^A-Za-z0-9_]/g, '');
  return kept === '' ? 'image' : kept;
}

/** The series number, 1 when the series has none. */
export const seriesNumberPart = (number: number | undefined) =>
  number !== undefined && Number.isSafeInteger(number) && number !== unnumbered ? String(number) : '1';

/** B: modality + "-series" + N, the start of picture and video names. */
export const pictureBase = (modality: string | undefined, seriesNumber: number | undefined) =>
  `${modalityPart(modality)}-series${seriesNumberPart(seriesNumber)}`;

export const picturePart = (format: 'png' | 'jpeg' | 'bmp') => (format === 'jpeg' ? 'jpg' : format);

/** C: the start of the names of saved DICOM files. */
export function dicomBase(modality: string | undefined, studyDate: string | undefined, seriesNumber: number | undefined, seriesKey: string): string {
  const date = /^\d{8}$/.test(studyDate ?? '') ? (studyDate as string) : 'nodate';
  const key = seriesKey.replace(/#dsa$/, '').replace(/[^A-Za-z0-9]/g, '').slice(-8);
  return `${modalityPart(modality)}-${date}-series${seriesNumberPart(seriesNumber)}-${key}`;
}

/** True when the name is one plain file name: no separator, not "." or "..", no control characters. */
export function isPlainFileName(name: string): boolean {
  return name !== '' && name !== '.' && name !== '..' && !/[/\\\0-\x1f]/.test(name);
}

/** The path of a file in a folder; throws when the result would not lie directly inside it. */
export function pathInFolder(folder: string, name: string): string {
  if (!isPlainFileName(name)) throw new Error(`ชื่อไฟล์ไม่ถูกต้อง: ${name}`);
  const base = folder.endsWith('/') ? folder.slice(0, -1) : folder;
  return `${base}/${name}`;
}
