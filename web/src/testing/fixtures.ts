// Test helpers: the generated DICOM fixtures (see scripts/make-test-dicom.sh).

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';

export const fixtureDir = resolve(__dirname, '..', '..', '.test-dicom');

/** A fresh copy of a fixture file's bytes (admission may change them in place). */
export function fixture(relativePath: string): Uint8Array {
  const bytes = readFileSync(join(fixtureDir, relativePath));
  return new Uint8Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

/** Every file below a fixture folder, sorted by path. */
export function fixtureFiles(folder: string): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(join(fixtureDir, dir)).sort()) {
      const relative = join(dir, name);
      if (statSync(join(fixtureDir, relative)).isDirectory()) walk(relative);
      else out.push(relative);
    }
  };
  walk(folder);
  return out;
}
