// The files other toolkits wrote (scripts/fixtures/toolkit_pixels.py), what
// each must show, and the reference pixels: the file decoded by a toolkit
// that is not ours (DCMTK's dcmdrle, dcmdjpeg, dcmconv and dcmj2pnm, GDCM's
// gdcmconv), then its raw values, as the page holds them (grey rescaled to
// modality values, colour as the 8-bit RGB the toolkit renders).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import dicomParser from 'dicom-parser';
import { expect } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';

export const toolkitDir = path.join(fixtureDir, 'toolkit');

type Decoder = 'dcmdrle' | 'dcmdjpeg' | 'dcmconv' | 'gdcmconv' | 'dcmj2pnm';

export interface ToolkitCase {
  file: string;
  /** The toolkit that decodes the file for comparison. */
  reference?: Decoder;
  /** Frames compared (from 1). */
  frames?: number[];
  /** Largest difference allowed from the reference (lossy codecs, YCbCr rounding). */
  tolerance?: number;
  /** The reason the cell gives, when the file cannot be shown. */
  failure?: string;
  /** Admission calls the file unreadable. */
  unreadable?: true;
}

const damaged = 'ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้';

export const toolkitCases: ToolkitCase[] = [
  { file: 'rle-rgb16-dcmtk.dcm', reference: 'dcmj2pnm' },
  { file: 'rle-rgb16-gdcm.dcm', reference: 'dcmj2pnm' },
  { file: 'rle-u32.dcm', reference: 'dcmdrle' },
  { file: 'rle-s32.dcm', reference: 'dcmdrle' },
  { file: 'rle-dose16-dcmtk.dcm', reference: 'dcmdrle', frames: [1, 3] },
  { file: 'rle-dose32-gdcm.dcm', reference: 'dcmdrle', frames: [1, 3] },
  { file: 'ybr-full-422.dcm', reference: 'dcmj2pnm', tolerance: 2 },
  { file: 'ybr-full-5x3.dcm', reference: 'dcmj2pnm', tolerance: 2 },
  { file: 'rgb-3x3.dcm', reference: 'dcmj2pnm' },
  { file: 'rgb-7x5.dcm', reference: 'dcmj2pnm' },
  { file: 'rgb-planar-5x3.dcm', reference: 'dcmj2pnm' },
  { file: 'enhanced-ct-1-frame.dcm', reference: 'dcmconv' },
  { file: 'bit1.dcm', reference: 'dcmconv' },
  { file: 'bit1-3-frames.dcm', reference: 'dcmconv', frames: [1, 2, 3] },
  { file: 'be-u8.dcm', reference: 'dcmconv' },
  { file: 'be-s16.dcm', reference: 'dcmconv' },
  { file: 'be-u32.dcm', reference: 'dcmconv' },
  { file: 'be-s32.dcm', reference: 'dcmconv' },
  { file: 'be-bit1.dcm', reference: 'dcmconv' },
  { file: 'jpeg-rgb-no-marker.dcm', reference: 'dcmdjpeg', tolerance: 1 },
  { file: 'jpeg-rgb-gdcm.dcm', reference: 'dcmdjpeg', tolerance: 1 },
  { file: 'jpeg-ybr-dcmtk.dcm', reference: 'dcmdjpeg', tolerance: 2 },
  { file: 'j2k-unsigned-stream-signed-header.dcm', reference: 'gdcmconv' },
  { file: 'j2k-ct.dcm', reference: 'gdcmconv' },
  { file: 'j2k-gdcm.dcm', reference: 'gdcmconv' },
  { file: 'un-sequence-undefined-length.dcm', reference: 'dcmconv' },
  { file: 'j2k-damaged-nm.dcm', failure: damaged },
  { file: 'j2k-size-differs.dcm', failure: 'ขนาดภาพในข้อมูลที่บีบอัด (32 × 32) ไม่ตรงกับที่ไฟล์ระบุ (16 × 16)' },
  { file: 'jpeg-lossless-rgb16.dcm', failure: 'ไม่รองรับรูปแบบข้อมูลภาพนี้' },
  { file: 'pixel-data-cut-short.dcm', unreadable: true },
];

function readPpm(file: string): number[] {
  const data = readFileSync(file);
  let at = 0;
  const fields: string[] = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[at]))) at++;
    let token = '';
    while (!/\s/.test(String.fromCharCode(data[at]))) token += String.fromCharCode(data[at++]);
    fields.push(token);
  }
  const [, width, height] = fields.slice(0, 3).map(Number);
  return Array.from(data.subarray(at + 1, at + 1 + width * height * 3));
}

/** The stored values of frame `frame` (from 1) of an uncompressed little-endian file, rescaled as the page shows them. */
function storedValues(file: string, frame: number): number[] {
  const bytes = new Uint8Array(readFileSync(file));
  const set = dicomParser.parseDicom(bytes);
  const rows = set.uint16('x00280010') ?? 0;
  const columns = set.uint16('x00280011') ?? 0;
  const samples = set.uint16('x00280002') ?? 1;
  const bits = set.uint16('x00280100') ?? 16;
  const signed = set.uint16('x00280103') === 1;
  const count = rows * columns * samples;
  const element = set.elements.x7fe00010;
  const data = new DataView(bytes.buffer, bytes.byteOffset + element.dataOffset, element.length);
  const first = (frame - 1) * count;
  const values: number[] = [];
  for (let i = first; i < first + count; i++) {
    if (bits === 1) values.push((data.getUint8(i >> 3) >> (i & 7)) & 1);
    else if (bits === 8) values.push(signed ? data.getInt8(i) : data.getUint8(i));
    else if (bits === 16) values.push(signed ? data.getInt16(i * 2, true) : data.getUint16(i * 2, true));
    else values.push(signed ? data.getInt32(i * 4, true) : data.getUint32(i * 4, true));
  }
  if (samples > 1) return values;
  // An enhanced image keeps its rescale in the shared functional groups.
  const shared = set.elements.x52009229?.items?.[0]?.dataSet?.elements.x00289145?.items?.[0]?.dataSet;
  const slope = set.floatString('x00281053') ?? shared?.floatString('x00281053') ?? 1;
  const intercept = set.floatString('x00281052') ?? shared?.floatString('x00281052') ?? 0;
  const dose = set.string('x00080060') === 'RTDOSE' ? set.floatString('x3004000e') : undefined;
  return values.map((v) => (dose !== undefined ? v * dose : v * slope + intercept));
}

/** The reference pixels of one frame of a case's file. */
export function toolkitReference(file: string, decoder: Decoder, frame = 1): number[] {
  const source = path.join(toolkitDir, file);
  const work = mkdtempSync(path.join(os.tmpdir(), 'vx-toolkit-'));
  try {
    if (decoder === 'dcmj2pnm') {
      const out = path.join(work, 'out.ppm');
      execFileSync('dcmj2pnm', ['-q', '+op', '+F', String(frame), source, out]);
      return readPpm(out);
    }
    const out = path.join(work, 'plain.dcm');
    if (decoder === 'gdcmconv') execFileSync('gdcmconv', ['--quiet', '--raw', source, out]);
    else if (decoder === 'dcmconv') execFileSync('dcmconv', ['-q', '+te', source, out]);
    else execFileSync(decoder, ['-q', '+te', source, out]);
    return storedValues(out, frame);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

/** Largest difference from the reference pixels, lists of the same length (beyond the rounding of 32-bit floats). */
export function largestDifference(got: number[], expected: number[]): number {
  expect(got.length).toBe(expected.length);
  return got.reduce((max, v, i) => {
    const difference = Math.abs(v - expected[i]);
    return difference <= 1e-6 * Math.abs(expected[i]) ? max : Math.max(max, difference);
  }, 0);
}
