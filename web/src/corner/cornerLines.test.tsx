// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { CornerText } from '../cell/CornerText';
import { valueText } from '../dicom/dicomText';
import { mount } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { cornerDataOf, zoomLine } from './cornerLines';
import type { CornerInput } from './cornerLines';

const read = (v: unknown) => valueText(v, false);

const ct = {
  PatientName: { Alphabetic: 'SOMCHAI^JAIDEE' },
  PatientID: '0012345',
  PatientSex: 'M',
  PatientAge: '044Y',
  Modality: 'CT',
  SeriesNumber: 3,
  SeriesDescription: 'Chest 5mm',
  StudyDate: '20240110',
  StudyTime: '102030.5',
  StudyDescription: 'CT CHEST',
  InstitutionName: 'โรงพยาบาลทดสอบ',
  InstanceNumber: 7,
  SliceThickness: 5,
  SliceLocation: -12.25,
  KVP: 120,
  Exposure: 250,
};

function input(patch: Partial<CornerInput> = {}, metadata: Record<string, unknown> = ct): CornerInput {
  return {
    metadata,
    read,
    index: 2,
    count: 5,
    frame: false,
    ww: 400,
    wl: 40,
    scale: 1.5,
    zoom: 1.2,
    filterLabel: '',
    trust: { level: 'good', text: '0.7 mm/px' },
    ...patch,
  };
}

let mounted: Mounted | undefined;
afterEach(() => mounted?.unmount());

describe('corner lines', () => {
  it('gives every line of a CT image', () => {
    expect(cornerDataOf(input({ filterLabel: 'Sharpen +' }))).toEqual({
      patient: ['SOMCHAI JAIDEE', 'HN 0012345'],
      topLeft: ['M · 44Y'],
      series: 'CT · #3 Chest 5mm',
      topRight: ['10/01/2024 10:20', 'CT CHEST'],
      institution: 'โรงพยาบาลทดสอบ',
      bottomLeft: ['Im 3/5 (No. 7)', 'ST 5 mm · SL -12.3'],
      se: 'Se 3',
      bottomRight: ['120 kV · 250 mAs', 'W 400 · L 40', 'Zoom 150%', 'Sharpen +'],
      flags: [],
      markers: undefined,
      trust: { level: 'good', text: '0.7 mm/px' },
    });
  });

  it.each([
    ['a frame of a multi-frame object', { frame: true }, ct, 'Im 3/5'],
    ['an instance number equal to the position', { index: 6, count: 9 }, ct, 'Im 7/9'],
    ['an instance number that is not a positive integer', {}, { ...ct, InstanceNumber: '0' }, 'Im 3/5'],
  ])('image line: %s', (_name, patch, metadata, line) => {
    expect(cornerDataOf(input(patch, metadata)).bottomLeft[0]).toBe(line);
  });

  it.each([
    ['MR times', { Modality: 'MR', RepetitionTime: 500.4, EchoTime: 4.56 }, 'TR 500 · TE 4.6'],
    ['MR times of zero are left out', { Modality: 'MR', RepetitionTime: 0, EchoTime: 12 }, 'TE 12'],
    ['no MR times outside MR', { Modality: 'CT', KVP: 80.4, RepetitionTime: 5 }, '80 kV'],
  ])('acquisition line: %s', (_name, metadata, line) => {
    expect(cornerDataOf(input({}, metadata)).bottomRight[0]).toBe(line);
  });

  it.each([
    ['with a ratio below 10', { LossyImageCompression: '01', LossyImageCompressionRatio: 7.25 }, ['Lossy 7.3:1 · บีบอัดแบบเสียรายละเอียด']],
    ['with a large ratio', { LossyImageCompression: '01', LossyImageCompressionRatio: [15.6] }, ['Lossy 16:1 · บีบอัดแบบเสียรายละเอียด']],
    ['without a ratio', { LossyImageCompression: '01' }, ['Lossy · บีบอัดแบบเสียรายละเอียด']],
    ['lossless', { LossyImageCompression: '00', LossyImageCompressionRatio: 3 }, []],
  ])('lossy flag %s', (_name, metadata, flags) => {
    expect(cornerDataOf(input({}, metadata)).flags).toEqual(flags);
  });

  it.each([
    ['a view position not in the description', { Modality: 'CR', SeriesNumber: 1, SeriesDescription: 'Chest', ViewPosition: 'pa' }, 'CR · #1 Chest · PA'],
    ['a view position already named', { Modality: 'CR', SeriesDescription: 'CHEST PA', ViewPosition: 'PA' }, 'CR · CHEST PA'],
    ['nothing but the modality', { Modality: 'US' }, 'US'],
  ])('series line: %s', (_name, metadata, line) => {
    expect(cornerDataOf(input({}, metadata)).series).toBe(line);
  });

  it('leaves out what an image does not have', () => {
    const data = cornerDataOf(input({ ww: undefined, wl: undefined, scale: undefined, zoom: 1.5 }, { Modality: 'OT' }));
    expect([data.patient, data.topLeft, data.topRight, data.institution, data.se, data.bottomRight]).toEqual([[], [], [], '', '', ['Zoom ×1.5']]);
    expect(data.bottomLeft).toEqual(['Im 3/5']);
  });

  it('zoom line from the display scale, else from the camera zoom', () => {
    expect([zoomLine(1, 3), zoomLine(0.333, 3), zoomLine(undefined, 1.256), zoomLine(Number.NaN, 2)]).toEqual(['Zoom 100%', 'Zoom 33%', 'Zoom ×1.26', 'Zoom ×2']);
  });

  it('with names hidden the cell shows no patient lines and no institution', () => {
    mounted = mount(<CornerText data={cornerDataOf(input())} textShown namesHidden otherPatient={false} onWindow={() => {}} />);
    const text = mounted.host.textContent ?? '';
    expect(text).not.toContain('SOMCHAI');
    expect(text).not.toContain('0012345');
    expect(text).not.toContain('โรงพยาบาลทดสอบ');
    expect(text).toContain('M · 44Y');
    expect(text).toContain('W 400 · L 40');
  });
});
