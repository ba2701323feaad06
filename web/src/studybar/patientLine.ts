// Whose exams the study bar shows: the patient line, the other-patient
// warning of an exam row, and the entries of the patient switch.

import type { PacsList } from '../app/state/appState';
import { sameHn, samePatient } from '../study/patientIdentity';
import type { Study } from '../study/types';
import { pacsField, type ExamItem } from './examList';
import { hiddenNameText, maskText } from '../display/masks';

export interface PatientLine {
  name: string;
  id: string;
  sex: string;
  age: string;
}

/** The shown study: the one with the active key, else the first. */
export function shownStudyOf(studies: Study[], activeStudyKey: string): Study | undefined {
  return studies.find((s) => s.key === activeStudyKey) ?? studies[0];
}

/** The patient line; with no open study the PACS list stands in with its searched HN. */
export function patientLine(studies: Study[], activeStudyKey: string, pacs: PacsList | null | undefined): PatientLine | null {
  const shown = shownStudyOf(studies, activeStudyKey);
  if (shown) return { name: shown.patientName, id: shown.patientId, sex: shown.patientSex, age: shown.patientAge };
  if (!pacs) return null;
  const named = pacs.studies.find((p) => pacsField(p, 'patientName') !== '') ?? pacs.studies[0];
  return {
    name: named ? pacsField(named, 'patientName') : '',
    id: pacs.hn,
    sex: named ? pacsField(named, 'patientSex') : '',
    age: named ? pacsField(named, 'patientAge') : '',
  };
}

/** The warning of a row of another patient than the shown one, or null. */
export function otherPatientWarning(
  item: ExamItem,
  shown: Study | undefined,
  studies: Study[],
  pacs: PacsList | null | undefined,
  namesHidden: boolean,
): string | null {
  if (!shown) return null;
  if (item.study && samePatient(item.study, shown)) return null;
  if (!item.study && item.pacs && pacs && studies.some((s) => sameHn(s.patientId, pacs.hn))) return null;
  if (namesHidden) return 'คนละคนไข้';
  if (item.study?.patientName) return item.study.patientName;
  const pacsName = item.pacs ? pacsField(item.pacs, 'patientName') : '';
  if (pacsName) return pacsName;
  return `HN ${item.study?.patientId || pacs?.hn || ''}`;
}

/** The entry of another open patient in the patient switch. */
export function otherPatientEntry(group: Study[], index: number, namesHidden: boolean): string {
  const first = group[0];
  const who = namesHidden ? `คนไข้อีกคน ${index + 1}` : `${first?.patientName || '(ไม่มีชื่อ)'} · HN ${first?.patientId || '–'}`;
  return `${who} · ${group.length} การตรวจ`;
}

/** The name shown in the patient block. */
export function patientName(line: PatientLine | null, namesHidden: boolean): string {
  if (namesHidden) return hiddenNameText;
  if (line?.name) return line.name;
  if (line?.id) return `HN ${line.id}`;
  return '(ไม่มีชื่อ)';
}

/** "HN …" with sex and age when present. */
export function patientDetails(line: PatientLine | null, namesHidden: boolean): string {
  const parts = [`HN ${namesHidden ? maskText : line?.id || '–'}`];
  if (line?.sex) parts.push(line.sex);
  if (line?.age) parts.push(line.age);
  return parts.join(' · ');
}
