// Test builders for series, studies and image records.

import type { ImageRecord } from '../registry/records';
import type { Series, Study } from '../study/types';

let counter = 0;

export function makeSeries(description: string, options: Partial<Omit<Series, 'imageIds'>> & { images?: number } = {}): Series {
  const key = options.key ?? `series-${++counter}`;
  const images = options.images ?? 10;
  return {
    key,
    number: options.number ?? counter,
    description,
    modality: options.modality ?? 'CT',
    thickness: options.thickness ?? 5,
    imageIds: Array.from({ length: images }, (_, i) => `${key}/img${i + 1}`),
  };
}

export function makeStudy(key: string, date: string, series: Series[], options: Partial<Study> = {}): Study {
  return {
    key,
    date,
    time: '100000',
    description: '',
    patientName: 'SOMCHAI JAIDEE',
    patientId: '12345',
    patientSex: 'M',
    patientAge: '',
    patientBirthDate: '19800101',
    reports: [],
    ...options,
    series,
  };
}

export function makeImageRecord(id: string, fields: Partial<ImageRecord> = {}): ImageRecord {
  return {
    sopUID: id,
    imageIds: [id],
    instanceNumber: 9007199254740991,
    studyUID: 'study-1',
    studyDate: '20240101',
    studyTime: '100000',
    studyDescription: '',
    seriesUID: 'series-1',
    seriesNumber: 1,
    seriesDescription: '',
    sliceThickness: 5,
    modality: 'CT',
    patientName: 'A',
    patientId: '1',
    patientSex: '',
    patientAge: '',
    patientBirthDate: '',
    ...fields,
  };
}
