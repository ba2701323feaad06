import type { ReportRecord } from '../registry/records';

/** One series, or one part of a series split by orientation or by phases. */
export interface Series {
  /** Series Instance UID, with `#<j>`, `#r<k>` or `#<j>#<k>` for split parts. */
  key: string;
  number: number;
  description: string;
  modality: string;
  thickness: number;
  /** Every image id of the series: records in instance-number order, frames in frame order. */
  imageIds: string[];
}

export interface Study {
  key: string;
  date: string;
  time: string;
  description: string;
  patientName: string;
  patientId: string;
  patientSex: string;
  patientAge: string;
  patientBirthDate: string;
  series: Series[];
  /** Newest first. */
  reports: ReportRecord[];
}

/** What a viewport cell shows: a series (perhaps a copy with a start index), or nothing. */
export type Cell = Series | null;

/** The part of a grid layout the hanging reads. */
export interface GridShape {
  rows: number;
  cols: number;
}
