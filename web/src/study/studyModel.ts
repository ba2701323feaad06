// Studies from the flat set of registered records: newest study first,
// series in series-number order, images in instance-number order, every
// series split where it mixes orientations or repeats positions.

import type { ImageRecord, ReportRecord } from '../registry/records';
import { splitSeries } from './seriesSplit';
import type { PlaneLookup } from './seriesSplit';
import type { Series, Study } from './types';

/** The first six digits of a time (non-digits removed), padded with zeros. */
export function sixDigitTime(time: string): string {
  return time.replace(/\D/g, '').slice(0, 6).padEnd(6, '0');
}

/** Date followed by the six-digit time: larger is newer. */
export function timeStamp(date: string, time: string): string {
  return date + sixDigitTime(time);
}

export function studyOrderKey(study: Pick<Study, 'date' | 'time'>): string {
  return timeStamp(study.date, study.time);
}

const newestFirst = (a: string, b: string) => (a < b ? 1 : a > b ? -1 : 0);

export function buildStudies(images: ImageRecord[], reports: ReportRecord[], planes?: PlaneLookup): Study[] {
  const studies = new Map<string, Study>();
  const series = new Map<string, { series: Series; records: ImageRecord[] }>();

  for (const record of images) {
    let study = studies.get(record.studyUID);
    if (!study) {
      study = {
        key: record.studyUID,
        date: record.studyDate,
        time: record.studyTime,
        description: record.studyDescription,
        patientName: record.patientName,
        patientId: record.patientId,
        patientSex: record.patientSex,
        patientAge: record.patientAge,
        patientBirthDate: record.patientBirthDate,
        series: [],
        reports: [],
      };
      studies.set(record.studyUID, study);
    }
    let entry = series.get(record.seriesUID);
    if (!entry) {
      entry = {
        series: {
          key: record.seriesUID,
          number: record.seriesNumber,
          description: record.seriesDescription,
          modality: record.modality,
          thickness: record.sliceThickness,
          imageIds: [],
        },
        records: [],
      };
      series.set(record.seriesUID, entry);
      study.series.push(entry.series);
    }
    entry.records.push(record);
  }

  for (const report of reports) {
    let study = studies.get(report.studyUID);
    if (!study) {
      study = {
        key: report.studyUID,
        date: report.studyDate || report.date,
        time: report.studyDate ? report.studyTime : report.time,
        description: report.studyDescription,
        patientName: report.patientName,
        patientId: report.patientId,
        patientSex: report.patientSex,
        patientAge: report.patientAge,
        patientBirthDate: '',
        series: [],
        reports: [],
      };
      studies.set(report.studyUID, study);
    }
    study.reports.push(report);
  }

  for (const entry of series.values()) {
    entry.records.sort((a, b) => a.instanceNumber - b.instanceNumber);
    entry.series.imageIds = entry.records.flatMap((record) => record.imageIds);
  }
  for (const study of studies.values()) {
    study.reports.sort((a, b) => newestFirst(a.date + a.time, b.date + b.time));
    study.series.sort((a, b) => a.number - b.number);
    study.series = study.series.flatMap((s) => splitSeries(s, planes));
  }
  return [...studies.values()].sort((a, b) => newestFirst(studyOrderKey(a), studyOrderKey(b)));
}
