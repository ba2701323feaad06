import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import dicomParser from 'dicom-parser';
import { afterAll, describe, expect, it } from 'vitest';
import { newUid, textElement } from './dicomElements';
import { writeSecondaryCapture } from './secondaryCapture';

const plain = (v: unknown) => (Array.isArray(v) ? v.join('\\') : String(v));
const source = (metadata: Record<string, unknown>) => ({ metadata, read: plain });
const full = {
  StudyDate: '20240110',
  StudyTime: '101500',
  AccessionNumber: 'ACC1',
  PatientName: [{ Alphabetic: 'ทดสอบ^สมชาย', Ideographic: '', Phonetic: '' }],
  PatientID: '0012345',
  PatientBirthDate: '19800101',
  PatientSex: 'M',
  StudyInstanceUID: '1.2.3.4.5',
  StudyID: '77',
};
const now = new Date(2025, 2, 14, 9, 5, 7);

function capture(metadata: Record<string, unknown>, width = 4, height = 3, seriesNumber = 9902) {
  const rgb = new Uint8Array(width * height * 3).map((_, i) => i % 251);
  return writeSecondaryCapture('qmx:1?frame=2', rgb, width, height, seriesNumber, 'Velumix Bleed volume (generated)', { now, source: source(metadata) });
}

const dir = mkdtempSync(path.join(os.tmpdir(), 'vx-sc-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function saved(bytes: Uint8Array, name: string): string {
  const file = path.join(dir, name);
  writeFileSync(file, bytes);
  return file;
}

describe('secondary capture writer', () => {
  it('lays out preamble, DICM, a group length equal to the meta elements and the data set', () => {
    const file = capture(full);
    expect(new TextDecoder().decode(file.subarray(128, 132))).toBe('DICM');
    const ds = dicomParser.parseDicom(file);
    const groupEnd = ds.elements.x00020013.dataOffset + ds.elements.x00020013.length;
    expect(ds.uint32('x00020000')).toBe(groupEnd - ds.elements.x00020001.dataOffset + 12);
    expect(ds.elements.x00020013.length).toBe(14);
    expect(ds.string('x00020013')).toBe('VELUMIX_1_4_5');
    expect(ds.string('x00020003')).toBe(ds.string('x00080018'));
    const name = ds.elements.x00100010;
    expect(new TextDecoder().decode(file.subarray(name.dataOffset, name.dataOffset + name.length)).trim()).toBe('ทดสอบ^สมชาย');
    expect(ds.string('x00200011')).toBe('9902');
    expect([ds.string('x00080012'), ds.string('x00080013')]).toEqual(['20250314', '090507']);
    expect(ds.elements.x7fe00010.length).toBe(4 * 3 * 3);
  });

  it('writes missing source attributes empty but present, Laterality included', () => {
    const ds = dicomParser.parseDicom(capture({ StudyInstanceUID: '1.2.3' }));
    for (const tag of ['x00080020', 'x00100020', 'x00080050', 'x00200060', 'x00200020']) {
      expect(ds.elements[tag], tag).toBeDefined();
      expect(ds.elements[tag].length, tag).toBe(0);
    }
  });

  it('gives each summary a new series in the same study', () => {
    const a = dicomParser.parseDicom(capture(full));
    const b = dicomParser.parseDicom(capture(full));
    expect(a.string('x0020000e')).not.toBe(b.string('x0020000e'));
    expect([a.string('x0020000d'), b.string('x0020000d')]).toEqual(['1.2.3.4.5', '1.2.3.4.5']);
  });

  it('pads an odd UID with one zero byte and keeps pixel data of a 1660 × 1024 summary whole', () => {
    expect([...textElement(0, 'UI', '1.23').value]).toEqual([...new TextEncoder().encode('1.23')]);
    expect([...textElement(0, 'UI', '1.2').value.slice(-1)]).toEqual([0]);
    expect([...textElement(0, 'SH', 'abc').value.slice(-1)]).toEqual([0x20]);
    expect(newUid('ffffffff-ffff-4fff-bfff-ffffffffffff')).toBe(`2.25.${BigInt('0xffffffffffff4fffbfffffffffffffff')}`);
    const ds = dicomParser.parseDicom(capture(full, 1660, 1024));
    expect(ds.elements.x7fe00010.length).toBe(1660 * 1024 * 3);
  });

  it('writes a Patient Name of the alphabetic group alone without "="', () => {
    const name = (value: unknown) => dicomParser.parseDicom(capture({ ...full, PatientName: value })).string('x00100010') ?? '';
    expect(name([{ Alphabetic: 'DOE^JOHN' }])).toBe('DOE^JOHN');
    expect(name([{ Alphabetic: 'DOE^JOHN', Ideographic: '', Phonetic: 'do^jon' }])).toBe('DOE^JOHN==do^jon');
    expect(name(['PLAIN^TEXT'])).toBe('PLAIN^TEXT');
    expect(name(42)).toBe('');
  });

  it('passes dciodvfy and DCMTK as a Secondary Capture Image', () => {
    const file = saved(capture(full, 33, 5), 'sc.dcm');
    const check = spawnSync('dciodvfy', [file], { encoding: 'utf8' });
    const errors = `${check.stdout}\n${check.stderr}`.split('\n').filter((l) => l.startsWith('Error'));
    expect(errors).toEqual([]);
    expect(execFileSync('dcmftest', [file]).toString()).toMatch(/^yes:/);
    const dump = execFileSync('dcmdump', ['+L', file]).toString();
    expect(dump).toMatch(/\(0008,0016\) UI =SecondaryCaptureImageStorage/);
    expect(dump).toMatch(/\(0028,0004\) CS \[RGB\]/);
  });
});
