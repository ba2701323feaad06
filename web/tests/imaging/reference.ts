// Reference pixels of the transfer-syntax fixtures, made on this machine:
// the uncompressed file for lossless syntaxes, and for lossy ones the
// output of the codec's own command-line decoder (DCMTK, OpenJPEG, OpenJPH,
// libjxl), all as modality values (stored × slope + intercept).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import dicomParser from 'dicom-parser';
import { fixtureDir } from '../dicomFixtures.globalSetup';

export const syntaxDir = path.join(fixtureDir, 'syntax');

/** How each fixture is checked: exact against the uncompressed image, or against a reference decoder within a tolerance. */
export const syntaxCases: Array<{ file: string; lossless: boolean; tolerance: number; decoder: string }> = [
  { file: 'explicit-le.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'implicit-le.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'explicit-be.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'deflated.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'encapsulated-uncompressed.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'rle.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'jpeg-lossless.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'jpeg-lossless-sv1.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'jpegls-lossless.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'j2k-lossless.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'htj2k-lossless.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'htj2k-rpcl.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  { file: 'jxl-lossless.dcm', lossless: true, tolerance: 0, decoder: 'uncompressed' },
  // Lossy: the same decoded values as the codec's reference decoder, within
  // one unit (IDCT implementations may round differently).
  { file: 'jpeg-baseline.dcm', lossless: false, tolerance: 1, decoder: 'dcmdjpeg' },
  { file: 'jpeg-progressive.dcm', lossless: false, tolerance: 1, decoder: 'dcmdjpeg' },
  { file: 'jpeg-spectral.dcm', lossless: false, tolerance: 1, decoder: 'dcmdjpeg' },
  { file: 'jpeg-extended.dcm', lossless: false, tolerance: 1, decoder: 'dcmdjpeg' },
  { file: 'jpegls-near-lossless.dcm', lossless: false, tolerance: 0, decoder: 'dcmdjpls' },
  { file: 'j2k.dcm', lossless: false, tolerance: 1, decoder: 'opj_decompress' },
  { file: 'htj2k.dcm', lossless: false, tolerance: 1, decoder: 'ojph_expand' },
  { file: 'jxl.dcm', lossless: false, tolerance: 1, decoder: 'djxl' },
  { file: 'jxl-jpeg.dcm', lossless: false, tolerance: 1, decoder: 'djxl' },
];

interface Parsed {
  set: dicomParser.DataSet;
  bytes: Uint8Array;
}

function parse(file: string): Parsed {
  const bytes = new Uint8Array(readFileSync(file));
  return { set: dicomParser.parseDicom(bytes), bytes };
}

function rescaled(set: dicomParser.DataSet, stored: ArrayLike<number>): number[] {
  const slope = set.floatString('x00281053') ?? 1;
  const intercept = set.floatString('x00281052') ?? 0;
  return Array.from(stored, (v) => v * slope + intercept);
}

/** Native pixel data of a little-endian file as stored values. */
function nativePixels({ set, bytes }: Parsed): ArrayLike<number> {
  const element = set.elements.x7fe00010;
  const bits = set.uint16('x00280100');
  const signed = set.uint16('x00280103') === 1;
  const start = bytes.byteOffset + element.dataOffset;
  const count = (set.uint16('x00280010') ?? 0) * (set.uint16('x00280011') ?? 0);
  if (bits === 8) return new Uint8Array(bytes.buffer, start, count);
  const copy = bytes.slice(element.dataOffset, element.dataOffset + count * 2);
  return signed ? new Int16Array(copy.buffer) : new Uint16Array(copy.buffer);
}

function readPgm(file: string): number[] {
  const data = readFileSync(file);
  const fields: string[] = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[at]))) at++;
    if (data[at] === 0x23) {
      while (data[at] !== 0x0a) at++;
      continue;
    }
    let token = '';
    while (!/\s/.test(String.fromCharCode(data[at]))) token += String.fromCharCode(data[at++]);
    fields.push(token);
  }
  at++;
  const [, width, height, max] = fields.map(Number);
  const out: number[] = [];
  for (let i = 0; i < width * height; i++) out.push(max > 255 ? data.readUInt16BE(at + i * 2) : data[at + i]);
  return out;
}

function firstFragment({ set, bytes }: Parsed): Uint8Array {
  const fragment = set.elements.x7fe00010.fragments![0];
  return bytes.slice(fragment.position, fragment.position + fragment.length);
}

/** Fixtures made from the 8-bit gradient rather than the 16-bit CT slice. */
const eightBitSources = new Set(['jpeg-baseline.dcm', 'jpeg-progressive.dcm', 'jpeg-spectral.dcm', 'jxl-lossless.dcm', 'jxl.dcm', 'jxl-jpeg.dcm']);

/** The 8-bit sources of the baseline, progressive and JPEG XL fixtures. */
export function gradient8(rows: number, cols: number): number[] {
  const out: number[] = [];
  for (let y = 0; y < rows; y++) for (let x = 0; x < cols; x++) out.push((Math.floor((x * 255) / Math.max(cols - 1, 1)) + y * 3) % 256);
  return out;
}

/** The modality values a correct decoder gives for a fixture. */
export function referencePixels(file: string, decoder: string): number[] {
  const source = path.join(syntaxDir, file);
  if (decoder === 'uncompressed') {
    if (eightBitSources.has(file)) return gradient8(32, 32);
    const plain = parse(path.join(syntaxDir, 'explicit-le.dcm'));
    return rescaled(plain.set, nativePixels(plain));
  }
  const parsed = parse(source);
  const work = mkdtempSync(path.join(os.tmpdir(), 'vx-reference-'));
  try {
    if (decoder === 'dcmdjpeg' || decoder === 'dcmdjpls') {
      const out = path.join(work, 'plain.dcm');
      execFileSync(decoder, ['-q', '+te', source, out]);
      const plain = parse(out);
      return rescaled(plain.set, nativePixels(plain));
    }
    const stream = path.join(work, decoder === 'djxl' ? 'in.jxl' : decoder === 'ojph_expand' ? 'in.j2c' : 'in.j2k');
    writeFileSync(stream, firstFragment(parsed));
    const pgm = path.join(work, 'out.pgm');
    if (decoder === 'opj_decompress') execFileSync(decoder, ['-quiet', '-i', stream, '-o', pgm], { stdio: 'ignore' });
    else if (decoder === 'ojph_expand') execFileSync(decoder, ['-i', stream, '-o', pgm], { stdio: 'ignore' });
    else execFileSync(decoder, [stream, pgm, '--quiet'], { stdio: 'ignore' });
    return rescaled(parsed.set, readPgm(pgm));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
