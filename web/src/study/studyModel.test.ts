import { describe, expect, it } from 'vitest';
import type { ReportRecord } from '../registry/records';
import { makeImageRecord } from '../testing/studies';
import { planeFactsOf } from './seriesSplit';
import { buildStudies, studyOrderKey } from './studyModel';

function report(fields: Partial<ReportRecord>): ReportRecord {
  return {
    kind: 'report',
    format: 'sr',
    pdf: new Uint8Array(0),
    lines: [{ depth: 0, name: 'R', value: '' }],
    title: 'R',
    sopUID: 'r',
    studyUID: 'rs',
    date: '',
    time: '',
    studyDate: '',
    studyTime: '',
    studyDescription: '',
    patientName: 'P',
    patientId: '9',
    patientSex: '',
    patientAge: '',
    ...fields,
  };
}

describe('buildStudies', () => {
  it('orders images by instance number, unnumbered last, ties in arrival order', () => {
    const [study] = buildStudies(
      [
        makeImageRecord('a', { instanceNumber: 3 }),
        makeImageRecord('none'),
        makeImageRecord('b', { instanceNumber: 1 }),
        makeImageRecord('c', { instanceNumber: 2, imageIds: ['c?frame=1', 'c?frame=2'] }),
        makeImageRecord('b2', { instanceNumber: 1 }),
      ],
      [],
    );
    expect(study.series[0].imageIds).toEqual(['b', 'b2', 'c?frame=1', 'c?frame=2', 'a', 'none']);
  });

  it('orders series by number, an unnumbered series last, and keeps the first record’s values', () => {
    const [study] = buildStudies(
      [
        makeImageRecord('x', { seriesUID: 'none', seriesNumber: 9007199254740991, seriesDescription: 'No number' }),
        makeImageRecord('y', { seriesUID: 's2', seriesNumber: 2, seriesDescription: 'Two', modality: 'CT', patientName: 'First' }),
        makeImageRecord('z', { seriesUID: 's1', seriesNumber: 1, seriesDescription: 'One' }),
        makeImageRecord('w', { seriesUID: 's2', seriesNumber: 7, seriesDescription: 'Changed', modality: 'MR', patientName: 'Second' }),
      ],
      [],
    );
    expect(study.series.map((s) => [s.key, s.description, s.number, s.modality])).toEqual([
      ['s1', 'One', 1, 'CT'],
      ['s2', 'Two', 2, 'CT'],
      ['none', 'No number', 9007199254740991, 'CT'],
    ]);
    expect(study.patientName).toBe('A');
  });

  it('sorts studies newest first, comparing times as six digits', () => {
    const studies = buildStudies(
      [
        makeImageRecord('a', { studyUID: 'morning', studyDate: '20240105', studyTime: '0930' }),
        makeImageRecord('b', { studyUID: 'afternoon', studyDate: '20240105', studyTime: '14' }),
        makeImageRecord('c', { studyUID: 'older', studyDate: '20231231', studyTime: '235959' }),
      ],
      [],
    );
    expect(studies.map((s) => s.key)).toEqual(['afternoon', 'morning', 'older']);
    expect(studyOrderKey({ date: '20240105', time: '09:30:15.5' })).toBe('20240105093015');
  });

  it('finds a series by its UID across studies', () => {
    const studies = buildStudies(
      [
        makeImageRecord('a', { studyUID: 's1', seriesUID: 'shared', instanceNumber: 2 }),
        makeImageRecord('b', { studyUID: 's2', seriesUID: 'shared', instanceNumber: 1, studyDate: '20200101' }),
      ],
      [],
    );
    expect(studies.find((s) => s.key === 's1')!.series[0].imageIds).toEqual(['b', 'a']);
    expect(studies.find((s) => s.key === 's2')!.series).toEqual([]);
  });

  it('makes a study of reports alone, and lists reports newest first', () => {
    const studies = buildStudies(
      [makeImageRecord('a', { studyUID: 'with-images' })],
      [
        report({ sopUID: 'r1', studyUID: 'only', date: '20240102', time: '0800', studyDate: '', studyTime: '1200' }),
        report({ sopUID: 'r2', studyUID: 'dated', date: '20240102', time: '0800', studyDate: '20231201', studyTime: '' }),
        report({ sopUID: 'r3', studyUID: 'with-images', date: '20240101', time: '0900' }),
        report({ sopUID: 'r4', studyUID: 'with-images', date: '20240101', time: '1000' }),
      ],
    );
    const only = studies.find((s) => s.key === 'only')!;
    expect([only.date, only.time, only.series, only.patientBirthDate]).toEqual(['20240102', '0800', [], '']);
    const dated = studies.find((s) => s.key === 'dated')!;
    expect([dated.date, dated.time]).toEqual(['20231201', '']);
    expect(studies.find((s) => s.key === 'with-images')!.reports.map((r) => r.sopUID)).toEqual(['r4', 'r3']);
  });

  it('splits series by the plane lookup', () => {
    const records = Array.from({ length: 6 }, (_, i) => makeImageRecord(`i${i}`, { instanceNumber: i }));
    const lookup = (id: string) => {
      const i = Number(id.slice(1));
      return planeFactsOf(id, [1, 0, 0], [0, 1, 0], [0, 0, i % 3]);
    };
    const [study] = buildStudies(records, [], lookup);
    expect(study.series.map((s) => [s.key, s.imageIds])).toEqual([
      ['series-1#r1', ['i0', 'i1', 'i2']],
      ['series-1#r2', ['i3', 'i4', 'i5']],
    ]);
  });
});
