// A CT series for the benchmarks, written by DCMTK's dump2dcm from generated
// pixels: axial 512 x 512 slices of the tests' phantom (a body ellipse, a bone
// disc, a vessel that moves from slice to slice), 12 of 16 bits stored, rescale
// −1024, window 40/400, full geometry, explicit VR little endian. Every peer
// reads the same files.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { ctPixels } from '../../src/testing/syntheticDicom';

function dump(slice: number, size: number, z: number, spacing: number, step: number, raw: string, studyUid: string): string {
  const seriesUid = `${studyUid}.1`;
  const origin = (-(size - 1) * spacing) / 2;
  return [
    '(0008,0016) UI [1.2.840.10008.5.1.4.1.1.2]',
    `(0008,0018) UI [${seriesUid}.${slice}]`,
    '(0008,0020) DA [20250115]',
    '(0008,0030) TM [093000]',
    '(0008,0060) CS [CT]',
    '(0008,1030) LO [CT BENCH]',
    '(0008,103e) LO [Axial]',
    '(0010,0010) PN [BENCH^CT]',
    '(0010,0020) LO [0031001]',
    `(0018,0050) DS [${step}]`,
    `(0020,000d) UI [${studyUid}]`,
    `(0020,000e) UI [${seriesUid}]`,
    '(0020,0011) IS [1]',
    `(0020,0013) IS [${slice}]`,
    `(0020,0032) DS [${origin}\\${origin}\\${z}]`,
    '(0020,0037) DS [1\\0\\0\\0\\1\\0]',
    `(0020,0052) UI [${studyUid}.9]`,
    '(0028,0002) US 1',
    '(0028,0004) CS [MONOCHROME2]',
    `(0028,0010) US ${size}`,
    `(0028,0011) US ${size}`,
    `(0028,0030) DS [${spacing}\\${spacing}]`,
    '(0028,0100) US 16',
    '(0028,0101) US 12',
    '(0028,0102) US 11',
    '(0028,0103) US 0',
    '(0028,1050) DS [40]',
    '(0028,1051) DS [400]',
    '(0028,1052) DS [-1024]',
    '(0028,1053) DS [1]',
    `(7fe0,0010) OW =${raw}`,
    '',
  ].join('\n');
}

/** Writes `count` slices of `size` x `size` into `folder` (made when missing); gives the file paths. */
export function writeCtSeries(folder: string, count: number, size = 512, studyUid = '2.25.31001'): string[] {
  mkdirSync(folder, { recursive: true });
  const spacing = 0.7;
  const step = 1;
  const files: string[] = [];
  for (let k = 1; k <= count; k++) {
    const z = -(k - 1) * step;
    const name = `CT${String(k).padStart(4, '0')}`;
    const raw = `${name}.raw`;
    const px = ctPixels(size, z);
    writeFileSync(path.join(folder, raw), new Uint8Array(px.buffer));
    writeFileSync(path.join(folder, `${name}.dump`), dump(k, size, z, spacing, step, raw, studyUid));
    execFileSync('dump2dcm', ['-q', '+te', `${name}.dump`, `${name}.dcm`], { cwd: folder });
    rmSync(path.join(folder, raw));
    rmSync(path.join(folder, `${name}.dump`));
    files.push(path.join(folder, `${name}.dcm`));
  }
  return files;
}
