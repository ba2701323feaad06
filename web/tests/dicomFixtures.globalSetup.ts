// Generates the DICOM test fixtures once: again only when the scripts that
// make them have changed since the last run.

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const root = resolve(__dirname, '..', '..');
export const fixtureDir = resolve(__dirname, '..', '.test-dicom');

const makers = [
  'scripts/make-test-dicom.sh',
  'scripts/fixtures/make_test_dicom.py',
  'scripts/fixtures/dicom_dumps.py',
  'scripts/fixtures/report_documents.py',
  'scripts/fixtures/text_fixtures.py',
  'scripts/fixtures/toolkit_pixels.py',
  'scripts/fixtures/encapsulate.mjs',
];

export default function setup(): void {
  const hash = createHash('sha256');
  for (const file of makers) hash.update(readFileSync(join(root, file)));
  const stamp = hash.digest('hex');
  const stampFile = join(fixtureDir, '.stamp');
  if (existsSync(stampFile) && readFileSync(stampFile, 'utf8') === stamp) return;
  execFileSync(join(root, 'scripts/make-test-dicom.sh'), [fixtureDir], { stdio: 'inherit' });
  writeFileSync(stampFile, stamp);
}
