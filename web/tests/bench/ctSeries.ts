// A CT series for the benchmarks, written by DCMTK's dump2dcm from generated
// pixels: axial 512 x 512 slices of a phantom (a body ellipse, a spine disc, a
// vessel that moves from slice to slice), 12 of 16 bits stored, rescale
// −1024, window 40/400, full geometry, explicit VR little endian. Every peer
// reads the same files.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const studyUid = '2.25.31001';
const seriesUid = `${studyUid}.1`;

function phantom(size: number, z: number): Uint16Array {
  const pixels = new Uint16Array(size * size);
  const c = (size - 1) / 2;
  const body = 1024 + 40;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const dx = (x - c) / (size * 0.45);
      const dy = (y - c) / (size * 0.35);
      let v = 0;
      if (dx * dx + dy * dy <= 1) {
        v = body;
        const sx = (x - c) / (size * 0.08);
        const sy = (y - c - size * 0.2) / (size * 0.08);
        if (sx * sx + sy * sy <= 1) v = 1024 + 700;
        const vx = (x - c + size * 0.15 * Math.sin(z / 20)) / (size * 0.06);
        const vy = (y - c + size * 0.05) / (size * 0.06);
        if (vx * vx + vy * vy <= 1) v = body + 160;
      }
      pixels[y * size + x] = v;
    }
  }
  return pixels;
}

function dump(slice: number, size: number, z: number, spacing: number, step: number, raw: string): string {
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
export function writeCtSeries(folder: string, count: number, size = 512): string[] {
  mkdirSync(folder, { recursive: true });
  const spacing = 0.7;
  const step = 1;
  const files: string[] = [];
  for (let k = 1; k <= count; k++) {
    const z = -(k - 1) * step;
    const name = `CT${String(k).padStart(4, '0')}`;
    const raw = `${name}.raw`;
    const px = phantom(size, z);
    writeFileSync(path.join(folder, raw), new Uint8Array(px.buffer));
    writeFileSync(path.join(folder, `${name}.dump`), dump(k, size, z, spacing, step, raw));
    execFileSync('dump2dcm', ['-q', '+te', `${name}.dump`, `${name}.dcm`], { cwd: folder });
    rmSync(path.join(folder, raw));
    rmSync(path.join(folder, `${name}.dump`));
    files.push(path.join(folder, `${name}.dcm`));
  }
  return files;
}
