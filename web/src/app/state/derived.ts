// Values computed from the shown state on every change.

import { otherPatientCells, patientCount, studyOfSeries } from '../../study/patientIdentity';
import { priorNote } from '../../study/priors';
import { isMadeUpStudyKey } from '../../registry/records';
import type { Study } from '../../study/types';
import type { CellEntry, ShownState } from './appState';

/** An HN without leading zeros; one zero stays when nothing else is left. */
export function withoutLeadingZeros(id: string): string {
  const trimmed = id.trim();
  const stripped = trimmed.replace(/^0+/, '');
  return stripped === '' && trimmed !== '' ? '0' : stripped;
}

/** The distinct patient IDs of the shown studies, as one comparable text. */
export function patientIdsOf(studies: Study[]): string {
  const ids = new Set(studies.map((s) => withoutLeadingZeros(s.patientId)).filter((id) => id !== ''));
  return [...ids].sort().join(',');
}

export const isBusy = (s: ShownState) => s.reading !== null;

export const isStartScreen = (s: ShownState) => s.studies.length === 0 && !s.pacsList;

export const activeSeries = (s: ShownState): CellEntry => s.cells[s.active] ?? null;

export function activeStudyKey(s: ShownState): string {
  const series = activeSeries(s);
  return series ? (studyOfSeries(s.studies, series.key)?.key ?? '') : '';
}

export function hasImage(s: ShownState): boolean {
  return activeSeries(s) !== null && !!s.cellImages[s.active];
}

export function priorsOf(s: ShownState): (string | undefined)[] {
  return s.cells.map((cell) => (cell ? priorNote(cell, s.studies) : undefined));
}

export function otherPatientsOf(s: ShownState): boolean[] {
  return otherPatientCells(s.cells, s.active, s.studies);
}

export const patientCountOf = (s: ShownState) => patientCount(s.studies);

/**
 * The lasting key of a study's patient: the patient ID, else the Study
 * Instance UID; empty when the page made the study key up (it would change
 * between sessions).
 */
export function patientKeyOf(study: Study): string {
  if (study.patientId) return study.patientId;
  return isMadeUpStudyKey(study.key) ? '' : study.key;
}

/** Whose RECIST sheet the window shows: the active study's patient, else the first study's. */
export function recistPatientOf(s: ShownState): string {
  const key = activeStudyKey(s);
  const study = s.studies.find((st) => st.key === key) ?? s.studies[0];
  return study ? patientKeyOf(study) : '';
}

/** The keys of the series in the cells, in cell order, empty cells skipped. */
export function shownSeriesKeys(cells: CellEntry[]): string[] {
  return cells.filter((c): c is NonNullable<CellEntry> => c !== null).map((c) => c.key);
}
