// Which studies belong to the same patient. Patient numbers (HN) are
// compared without leading zeros, birth dates only when both are complete,
// names without titles and in any order.

import type { Cell, Study } from './types';

export const patientTitles = ['นาย', 'นาง', 'นางสาว', 'น.ส', 'ด.ช', 'ด.ญ', 'เด็กชาย', 'เด็กหญิง', 'MR', 'MRS', 'MISS', 'MS'];

const fullDate = /^\d{8}$/;

export function isFullDate(text: string): boolean {
  return fullDate.test(text);
}

export function sameHn(a: string, b: string): boolean {
  const strip = (hn: string) => {
    const trimmed = hn.trim();
    const stripped = trimmed.replace(/^0+/, '');
    return stripped === '' && trimmed !== '' ? '0' : stripped;
  };
  return strip(a) === strip(b);
}

/** The patient ID without leading zeros; the patient name when that is empty. */
export function patientKey(study: Pick<Study, 'patientId' | 'patientName'>): string {
  return study.patientId.replace(/^0+/, '') || study.patientName;
}

type Person = Pick<Study, 'patientId' | 'patientName' | 'patientBirthDate'>;

export function samePatient(a: Person, b: Person): boolean {
  if (patientKey(a) !== patientKey(b)) return false;
  return !(isFullDate(a.patientBirthDate) && isFullDate(b.patientBirthDate) && a.patientBirthDate !== b.patientBirthDate);
}

export function normalisedName(name: string): string {
  return name
    .toUpperCase()
    .split(/[\s^=,]+/)
    .map((part) => part.replace(/\.$/, ''))
    .filter((part) => part !== '' && !patientTitles.includes(part))
    .sort((x, y) => (x < y ? -1 : x > y ? 1 : 0))
    .join(' ');
}

export function sameNameAndBirth(a: Person, b: Person): boolean {
  if (!isFullDate(a.patientBirthDate) || a.patientBirthDate !== b.patientBirthDate) return false;
  const name = normalisedName(a.patientName);
  return name !== '' && name === normalisedName(b.patientName);
}

export type AlsoSame = (a: Study, b: Study) => boolean;

/** Groups studies by patient, each group in the order of the input. */
export function groupPatients(studies: Study[], alsoSame: AlsoSame = () => false): Study[][] {
  let groups: Study[][] = [];
  for (const study of studies) {
    const found = groups.filter((group) => group.some((member) => samePatient(member, study) || alsoSame(member, study)));
    if (found.length === 0) {
      groups.push([study]);
      continue;
    }
    const [first, ...rest] = found;
    for (const other of rest) first.push(...other);
    first.push(study);
    groups = groups.filter((group) => !rest.includes(group));
  }
  const order = new Map(studies.map((study, index) => [study, index]));
  return groups.map((group) => group.sort((a, b) => order.get(a)! - order.get(b)!));
}

export function patientCount(studies: Study[]): number {
  const counted: Study[] = [];
  for (const study of studies) if (!counted.some((c) => samePatient(c, study))) counted.push(study);
  return counted.length;
}

/** The study that holds a series (by key), if any. */
export function studyOfSeries(studies: Study[], key: string): Study | undefined {
  return studies.find((study) => study.series.some((series) => series.key === key));
}

/** One flag per cell: it shows another patient than the active cell. */
export function otherPatientCells(cells: Cell[], active: number, studies: Study[]): boolean[] {
  const activeCell = cells[active];
  const activeStudy = activeCell ? studyOfSeries(studies, activeCell.key) : undefined;
  return cells.map((cell) => {
    const study = cell ? studyOfSeries(studies, cell.key) : undefined;
    return study !== undefined && activeStudy !== undefined && !samePatient(study, activeStudy);
  });
}
