// The study bar's list of exams: the studies of the last PACS search and
// the studies open in the window, merged, newest first; their search text
// (Gregorian and Buddhist-era dates) and the modality filter.

import { formatDicomDate } from '../dicom/dicomText';
import type { PacsStudy } from '../app/state/appState';
import { preferredSeries } from '../study/priors';
import type { Study } from '../study/types';

/** One row of the exam list. */
export interface ExamItem {
  key: string;
  date: string;
  time: string;
  modality: string;
  description: string;
  accession: string;
  /** The PACS search answer of this row, when it came from the PACS list. */
  pacs?: PacsStudy;
  /** The open study with this key, when it is open in the window. */
  study?: Study;
}

/** What a click or drop on an exam row hands over. */
export type ExamChoice = { pacs: PacsStudy } | { study: Study };

const text = (value: unknown) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

/** A field of a PACS study as text (absent fields read as empty). */
export const pacsField = (study: PacsStudy, field: string) => text(study[field]);

function sortKey(item: ExamItem): string {
  const time = item.time.replace(/\D/g, '').slice(0, 6).padEnd(6, '0');
  return item.date + time;
}

/** The PACS studies (with their open study) and the studies open only here, newest first. */
export function examList(studies: Study[], pacsStudies: PacsStudy[]): ExamItem[] {
  const open = new Map(studies.map((s) => [s.key, s]));
  const items: ExamItem[] = pacsStudies.map((p) => ({
    key: p.studyUid,
    date: pacsField(p, 'date'),
    time: pacsField(p, 'time'),
    modality: pacsField(p, 'modality'),
    description: pacsField(p, 'description'),
    accession: pacsField(p, 'accession'),
    pacs: p,
    study: open.get(p.studyUid),
  }));
  const listed = new Set(items.map((i) => i.key));
  for (const study of studies) {
    if (listed.has(study.key)) continue;
    items.push({
      key: study.key,
      date: study.date,
      time: study.time,
      modality: preferredSeries(study)?.modality ?? '',
      description: study.description,
      accession: '',
      study,
    });
  }
  // A stable sort keeps PACS rows before local rows of the same moment.
  return items
    .map((item, i) => ({ item, i, key: sortKey(item) }))
    .sort((a, b) => (a.key < b.key ? 1 : a.key > b.key ? -1 : a.i - b.i))
    .map((x) => x.item);
}

/** Everything a search can find an exam by, lower case. */
export function examSearchText(item: ExamItem): string {
  const year = item.date.slice(0, 4);
  const month = item.date.slice(4, 6);
  const day = item.date.slice(6, 8);
  const buddhist = /^\d{4}$/.test(year) ? String(Number(year) + 543) : '';
  return [
    formatDicomDate(item.date),
    item.date,
    year,
    buddhist,
    `${month}/${year}`,
    `${month}/${buddhist}`,
    `${day}/${month}/${buddhist}`,
    item.modality,
    item.description,
    item.accession,
  ]
    .join(' ')
    .toLowerCase();
}

/** The typed search as words: trimmed, lower case, split at white space. */
export function searchWords(typed: string): string[] {
  const trimmed = typed.trim().toLowerCase();
  return trimmed === '' ? [] : trimmed.split(/\s+/);
}

/** An item matches when its search text holds every word. */
export function examMatches(item: ExamItem, words: string[]): boolean {
  const haystack = examSearchText(item);
  return words.every((w) => haystack.includes(w));
}

export const modalityOf = (item: ExamItem) => item.modality || '?';

/** The modalities of the rows with their counts, most rows first (ties in order of first appearance). */
export function modalityCounts(items: ExamItem[]): { modality: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const item of items) counts.set(modalityOf(item), (counts.get(modalityOf(item)) ?? 0) + 1);
  return [...counts].map(([modality, count]) => ({ modality, count })).sort((a, b) => b.count - a.count);
}

/** The rows that pass the modality filter (only chosen modalities present in the list count) and the search. */
export function shownExams(items: ExamItem[], chosen: ReadonlySet<string>, typed: string): ExamItem[] {
  const present = new Set(items.map(modalityOf));
  const effective = [...chosen].filter((m) => present.has(m));
  const words = searchWords(typed);
  return items.filter((item) => (effective.length === 0 || effective.includes(modalityOf(item))) && examMatches(item, words));
}

/** The drag label of an exam: date, " · ", modality, a blank and description. */
export function examLabel(item: ExamItem): string {
  return `${formatDicomDate(item.date)} · ${item.modality} ${item.description}`;
}

/** What a click or a drop hands over: the PACS entry for a PACS row, else the open study. */
export function examChoice(item: ExamItem): ExamChoice | null {
  if (item.pacs) return { pacs: item.pacs };
  return item.study ? { study: item.study } : null;
}
