// Reads every file below a folder into the registry, as the page's file
// intake would (Node only: used by the inspect command and by tests).

import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { admitDicomFile } from '../registry/admit';
import type { ImageRecord, ReportRecord } from '../registry/records';

export interface LoadedFolder {
  images: ImageRecord[];
  reports: ReportRecord[];
  skipped: string[];
  duplicates: string[];
}

async function filesBelow(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { withFileTypes: true });
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const files: string[] = [];
  for (const entry of entries) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...(await filesBelow(path)));
    else if (entry.isFile()) files.push(path);
  }
  return files;
}

export async function loadFolder(folder: string): Promise<LoadedFolder> {
  const seen = new Set<string>();
  const isNew = (uid: string) => (seen.has(uid) ? false : (seen.add(uid), true));
  const unsee = (uid: string) => void seen.delete(uid);
  const loaded: LoadedFolder = { images: [], reports: [], skipped: [], duplicates: [] };
  for (const path of await filesBelow(folder)) {
    const bytes = await readFile(path);
    const data = new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const result = await admitDicomFile({ name: path, data }, isNew, unsee);
    if (result === undefined || result === 'unreadable') loaded.skipped.push(path);
    else if (result === 'duplicate') loaded.duplicates.push(path);
    else if (result.kind === 'report') loaded.reports.push(result);
    else loaded.images.push(result);
  }
  return loaded;
}
