// What a study shows first, and which older study it is compared with.

import { formatDicomDate, formatDicomTime } from '../dicom/dicomText';
import { isFullDate, samePatient, studyOfSeries } from './patientIdentity';
import { matchesList, seriesWords, wordLists } from './seriesWords';
import { studyOrderKey, timeStamp } from './studyModel';
import type { Series, Study } from './types';

export function modalityGroup(modality: string): string {
  return modality === 'CR' || modality === 'DX' || modality === 'DR' ? 'XR' : modality;
}

export function isRadiograph(modality: string): boolean {
  return modalityGroup(modality) === 'XR';
}

export function isRealStack(series: Series): boolean {
  return series.imageIds.length > 2;
}

export function firstSeries(study: Study): Series | undefined {
  return study.series.find(isRealStack) ?? study.series[0];
}

/** The portal-venous, else plain contrast, soft-tissue CT stack. */
export function preferredCtSeries(study: Study): Series | undefined {
  const candidates = study.series
    .filter((s) => s.modality === 'CT' && isRealStack(s))
    .map((series) => ({ series, words: seriesWords(series.description) }))
    .filter(({ words }) => !matchesList(words, wordLists.reformats) && !matchesList(words, wordLists.windows));
  const portal = candidates.find(({ words }) => matchesList(words, wordLists.portalVenous));
  if (portal) return portal.series;
  return candidates.find(
    ({ words }) =>
      matchesList(words, wordLists.contrast) &&
      !matchesList(words, wordLists.nonContrast) &&
      !matchesList(words, wordLists.arterial) &&
      !matchesList(words, wordLists.delayed),
  )?.series;
}

export function preferredSeries(study: Study): Series | undefined {
  return preferredCtSeries(study) ?? firstSeries(study);
}

/** The real stacks of the same thickness as the series first, then the other real stacks. */
export function seriesByThickness(study: Study, series: Series): Series[] {
  const stacks = study.series.filter(isRealStack);
  return [...stacks.filter((s) => s.thickness === series.thickness), ...stacks.filter((s) => s.thickness !== series.thickness)];
}

const notLetters = /[^A-Z0-9\u0e00-\u0e7f]+/g;

/** "R", "L" or "" from a study description in English or Thai. */
export function laterality(description: string): 'R' | 'L' | '' {
  const text =
    ' ' +
    description
      .toUpperCase()
      .replace(/(?<![A-Z0-9])R\s*\/\s*O(?![A-Z0-9])/g, ' ')
      .replace(/(?<![A-Z0-9])[CTL](?:[\s/-]*[TLS])?(?:[\s/-]*S)?[\s/-]*SPINES?(?![A-Z0-9])/g, ' SPINE ')
      .replace(/(?<![A-Z0-9])[TL]\s*[-/]\s*[LS](?![A-Z0-9])/g, ' ')
      .replace(notLetters, ' ') +
    ' ';
  const right = [' RT ', ' RIGHT ', ' R ', 'ขวา'].some((w) => text.includes(w));
  const left = [' LT ', ' LEFT ', ' L ', 'ซ้าย'].some((w) => text.includes(w));
  return right === left ? '' : right ? 'R' : 'L';
}

function descriptionWords(description: string): Set<string> {
  return new Set(
    description
      .toUpperCase()
      .split(notLetters)
      .filter((word) => word.length >= 3),
  );
}

export interface PriorCandidate {
  studyUid: string;
  date: string;
  time: string;
  description: string;
  modality: string;
  study?: Study;
}

export function toPriorCandidate(study: Study): PriorCandidate {
  return {
    studyUid: study.key,
    date: study.date,
    time: study.time,
    description: study.description,
    modality: preferredSeries(study)?.modality ?? '',
    study,
  };
}

/** The prior study for a study: same modality group, earlier, same side, sharing a word if any does. */
export function pickPrior<C extends PriorCandidate>(current: PriorCandidate, candidates: C[]): C | undefined {
  const stamp = (c: PriorCandidate) => timeStamp(c.date, c.time);
  const now = stamp(current);
  const group = modalityGroup(current.modality);
  const side = laterality(current.description);
  const earlier = candidates
    .filter((c) => c.studyUid !== current.studyUid && modalityGroup(c.modality) === group && stamp(c) < now)
    .filter((c) => {
      if (side === '') return true;
      const other = laterality(c.description);
      return other === '' || other === side;
    })
    .sort((a, b) => (stamp(a) < stamp(b) ? 1 : stamp(a) > stamp(b) ? -1 : 0));
  const words = descriptionWords(current.description);
  return earlier.find((c) => [...descriptionWords(c.description)].some((w) => words.has(w))) ?? earlier[0];
}

/** The prior among the given studies of the same patient. */
export function priorOf(study: Study, studies: Study[]): Study | undefined {
  if (!isFullDate(study.date)) return undefined;
  const candidates = studies.filter((s) => isFullDate(s.date) && samePatient(s, study)).map(toPriorCandidate);
  return pickPrior(toPriorCandidate(study), candidates)?.study;
}

function dayNumber(date: string): number {
  return Date.UTC(Number(date.slice(0, 4)), Number(date.slice(4, 6)) - 1, Number(date.slice(6, 8))) / 86400000;
}

/** "12d", "5m", "2y", "1y 3m" between two YYYYMMDD dates. */
export function dateGap(earlier: string, later: string): string {
  const [ey, em, ed] = [earlier.slice(0, 4), earlier.slice(4, 6), earlier.slice(6, 8)].map(Number);
  const [ly, lm, ld] = [later.slice(0, 4), later.slice(4, 6), later.slice(6, 8)].map(Number);
  const months = (ly - ey) * 12 + (lm - em) - (ld < ed ? 1 : 0);
  if (months < 1) return `${Math.round(dayNumber(later) - dayNumber(earlier))}d`;
  const parts: string[] = [];
  if (months >= 12) parts.push(`${Math.floor(months / 12)}y`);
  if (months % 12 !== 0) parts.push(`${months % 12}m`);
  return parts.join(' ');
}

/** "2h", "1h 5m", "45m", "0m" between two times beginning HHMM. */
export function timeGap(earlier: string, later: string): string {
  const minutes = (t: string) => Number(t.slice(0, 2)) * 60 + Number(t.slice(2, 4));
  const gap = minutes(later) - minutes(earlier);
  const parts: string[] = [];
  if (gap >= 60) parts.push(`${Math.floor(gap / 60)}h`);
  if (gap % 60 !== 0 || gap < 60) parts.push(`${gap % 60}m`);
  return parts.join(' ');
}

/** "PRIOR · …" when the cell shows an older study of its patient. */
export function priorNote(series: Series, studies: Study[]): string | undefined {
  const study = studyOfSeries(studies, series.key);
  if (!study || !isFullDate(study.date)) return undefined;
  let newest = study;
  for (const other of studies) {
    if (other.series.length > 0 && isFullDate(other.date) && samePatient(other, study) && studyOrderKey(other) > studyOrderKey(newest)) {
      newest = other;
    }
  }
  if (newest.date > study.date) return `PRIOR · ${formatDicomDate(study.date)} (${dateGap(study.date, newest.date)})`;
  const fourDigits = /^\d{4}/;
  if (newest !== study && fourDigits.test(study.time) && fourDigits.test(newest.time) && studyOrderKey(newest) > studyOrderKey(study)) {
    return `PRIOR · ${formatDicomDate(study.date)} ${formatDicomTime(study.time)} (${timeGap(study.time, newest.time)})`;
  }
  return undefined;
}
