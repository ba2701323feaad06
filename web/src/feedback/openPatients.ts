// The patients a window has open, as the feedback check reads them: the
// open studies, the other patients waiting to be chosen, and the shown
// PACS search (its HN and the names of its studies).
import type { PatientRecord } from './patientCheck';

interface StudyLike {
  patientName: string;
  patientId: string;
  patientBirthDate: string;
}

export interface OpenState {
  studies: StudyLike[];
  others: StudyLike[][];
  pacsList: { hn: string; studies: { patientName?: string }[] } | null;
}

export function openPatients(s: OpenState): PatientRecord[] {
  const records: PatientRecord[] = [...s.studies, ...s.others.flat()].map((st) => ({
    patientName: st.patientName,
    patientId: st.patientId,
    patientBirthDate: st.patientBirthDate,
  }));
  if (s.pacsList) {
    records.push({ patientName: '', patientId: s.pacsList.hn, patientBirthDate: '' });
    const names = new Set(s.pacsList.studies.map((st) => st.patientName ?? '').filter((n) => n !== ''));
    for (const name of names) records.push({ patientName: name, patientId: '', patientBirthDate: '' });
  }
  return records;
}
