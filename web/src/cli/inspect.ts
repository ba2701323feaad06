// `npm run inspect -- <folder>`: loads a folder of DICOM files the way the
// page does and prints the study model.

import { buildStudies } from '../study/studyModel';
import { describeStudies } from './describeStudies';
import { loadFolder } from './loadFolder';

export async function inspect(folder: string): Promise<string> {
  const loaded = await loadFolder(folder);
  const studies = buildStudies(loaded.images, loaded.reports);
  const summary = `${loaded.images.length} images, ${loaded.reports.length} reports, ${loaded.skipped.length} skipped, ${loaded.duplicates.length} duplicates`;
  const skipped = loaded.skipped.map((path) => `skipped: ${path}`);
  return [...describeStudies(studies), '', summary, ...skipped].join('\n');
}
