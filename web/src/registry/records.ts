// What registration makes of a loaded object: an image record, or (for an
// encapsulated PDF, a structured report or a video) a report record.

import { toNumber } from '../dicom/dicomText';
import type { StringReader } from '../dicom/dicomText';
import type { Naturalized } from './imaging';

/** 2^53 − 1: an image or series without a number sorts after all numbered ones. */
export const unnumbered = 9007199254740991;

export interface ImageRecord {
  sopUID: string;
  imageIds: string[];
  instanceNumber: number;
  studyUID: string;
  studyDate: string;
  studyTime: string;
  studyDescription: string;
  seriesUID: string;
  seriesNumber: number;
  seriesDescription: string;
  sliceThickness: number;
  modality: string;
  patientName: string;
  patientId: string;
  patientSex: string;
  patientAge: string;
  patientBirthDate: string;
  kind?: undefined;
}

export interface SrLine {
  depth: number;
  name: string;
  value: string;
}

export interface ReportRecord {
  kind: 'report';
  format: 'pdf' | 'sr' | 'video';
  pdf: Uint8Array;
  lines?: SrLine[];
  video?: { bytes: Uint8Array; type: string };
  title: string;
  sopUID: string;
  studyUID: string;
  date: string;
  time: string;
  studyDate: string;
  studyTime: string;
  studyDescription: string;
  patientName: string;
  patientId: string;
  patientSex: string;
  patientAge: string;
}

export function isReport(record: ImageRecord | ReportRecord): record is ReportRecord {
  return record.kind === 'report';
}

/** Study keys the page makes up for images without a Study Instance UID; they do not last between sessions. */
export const madeUpStudyPrefix = 'study-';

export const isMadeUpStudyKey = (key: string) => key.startsWith(madeUpStudyPrefix);

/** Builds the record of a registered image from its naturalised metadata. */
export function imageRecordOf(imageId: string, imageIds: string[], natural: Naturalized, read: StringReader): ImageRecord {
  const text = (keyword: string) => read(natural[keyword]);
  return {
    sopUID: text('SOPInstanceUID') || imageId,
    imageIds,
    instanceNumber: toNumber(natural.InstanceNumber, unnumbered),
    studyUID: text('StudyInstanceUID') || `${madeUpStudyPrefix}${imageId}`,
    studyDate: text('StudyDate'),
    studyTime: text('StudyTime'),
    studyDescription: text('StudyDescription'),
    seriesUID: text('SeriesInstanceUID') || `series-${imageId}`,
    seriesNumber: toNumber(natural.SeriesNumber, unnumbered),
    seriesDescription: text('SeriesDescription'),
    sliceThickness: toNumber(natural.SliceThickness, 0),
    modality: text('Modality'),
    patientName: text('PatientName'),
    patientId: text('PatientID'),
    patientSex: text('PatientSex'),
    patientAge: text('PatientAge'),
    patientBirthDate: text('PatientBirthDate'),
  };
}
