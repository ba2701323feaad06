// Which series goes into which viewport cell. Pure functions: the
// application's flows call them and own the grid.

import { isFullDate, studyOfSeries } from './patientIdentity';
import { isRadiograph, isRealStack, firstSeries, preferredSeries, priorOf, seriesByThickness } from './priors';
import { matchesList, seriesWords, wordLists } from './seriesWords';
import type { Cell, GridShape, Series, Study } from './types';

export interface PriorHanging {
  cells: Cell[];
  at: number;
  prior: Study;
}

/** A layout of 2 rows and at least 3 columns compares the current study (top) with its prior (bottom). */
export function isPriorLayout(layout: GridShape): boolean {
  return layout.rows === 2 && layout.cols >= 3;
}

const signatureLists: (readonly string[])[] = [
  ['COR', 'CORONAL'],
  ['SAG', 'SAGITTAL'],
  ['MIP', 'MINIP', 'VR', '3D'],
  ['LUNG'],
  ['BONE'],
  wordLists.portalVenous,
  wordLists.arterial,
  wordLists.delayed,
  wordLists.nonContrast,
  wordLists.contrast,
];

export function seriesSignature(series: Series): { words: string; flags: boolean[] } {
  const words = seriesWords(series.description);
  return { words, flags: signatureLists.map((list) => matchesList(words, list)) };
}

const ignoredKeywords = new Set(['AX', 'AXIAL', 'MM', 'THIN']);

/** Description words that say what a series shows (no numbers, kernels or plane words). */
export function matchKeywords(series: Series): string[] {
  return seriesWords(series.description)
    .split(' ')
    .filter((w) => w !== '' && !/^\d/.test(w) && !/^[BH][RFVCL]?\d/.test(w) && !/^S\d$/.test(w) && !ignoredKeywords.has(w));
}

export function topRowSeries(study: Study, cols: number): Series[] | undefined {
  const preferred = preferredSeries(study);
  const first = firstSeries(study);
  if (!preferred || !first || isRadiograph(preferred.modality)) return undefined;
  const row = [first, ...seriesByThickness(study, first).filter((s) => s.key !== first.key)].slice(0, cols);
  if (row.length > 0 && !row.some((s) => s.key === preferred.key)) row[row.length - 1] = preferred;
  return row;
}

function closest(series: Series, list: Series[]): Series | undefined {
  let best: Series | undefined;
  for (const candidate of list) {
    if (!best || Math.abs(candidate.thickness - series.thickness) < Math.abs(best.thickness - series.thickness)) best = candidate;
  }
  return best;
}

function keywordsAgree(a: Series, b: Series): boolean {
  const mine = new Set(matchKeywords(a));
  const theirs = new Set(matchKeywords(b));
  const shared = [...mine].filter((w) => theirs.has(w)).length;
  const all = new Set([...mine, ...theirs]).size;
  return shared >= 1 && 2 * shared >= all;
}

/** The series of the prior that matches a series of the current study. */
export function matchingPriorSeries(series: Series, prior: Study, used: ReadonlySet<string>): Series | undefined {
  const candidates = prior.series.filter((s) => isRealStack(s) && s.modality === series.modality && !used.has(s.key));
  const words = seriesWords(series.description);
  if (words.trim() !== '') {
    const same = candidates.filter((c) => seriesWords(c.description) === words);
    if (same.length > 0) return closest(series, same);
  }
  const mine = seriesSignature(series).flags;
  const anyFlag = mine.some(Boolean);
  const passing = candidates.filter((c) => {
    const theirs = seriesSignature(c).flags;
    if (!theirs.every((flag, i) => flag === mine[i])) return false;
    return (series.modality === 'CT' && anyFlag) || keywordsAgree(series, c);
  });
  return closest(series, passing);
}

function padded(cells: Cell[], cols: number): Cell[] {
  return Array.from({ length: cols }, (_, i) => cells[i] ?? null);
}

/** The comparison hanging: the current study on top, the matching series of its prior below. */
export function priorHanging(layout: GridShape, studies: Study[], series: Series, topRow?: Cell[]): PriorHanging | undefined {
  if (!isPriorLayout(layout)) return undefined;
  const seriesStudy = studyOfSeries(studies, series.key);
  if (!seriesStudy) return undefined;
  let current = seriesStudy;
  let prior = priorOf(seriesStudy, studies);
  if (!prior) {
    const later = studies.find((s) => isFullDate(s.date) && priorOf(s, studies)?.key === seriesStudy.key);
    if (!later) return undefined;
    current = later;
    prior = seriesStudy;
  }
  const preferred = preferredSeries(current);
  const computed = topRowSeries(current, layout.cols);
  if (!preferred || !computed) return undefined;
  if (topRow) {
    const filled = topRow.filter((cell): cell is Series => cell !== null);
    const ownKeys = new Set(current.series.map((s) => s.key));
    if (filled.length === 0 || !filled.every((cell) => ownKeys.has(cell.key))) return undefined;
  }
  const top = topRow ?? computed;
  const used = new Set<string>();
  const bottom: Cell[] = top.map((cell) => {
    if (!cell) return null;
    const match = matchingPriorSeries(cell, prior, used);
    if (match) used.add(match.key);
    return match ?? null;
  });
  if (!bottom.some((cell) => cell !== null)) return undefined;
  const cells = [...padded(top, layout.cols), ...padded(bottom, layout.cols)];
  let at = cells.findIndex((cell) => cell?.key === series.key);
  if (at < 0) at = cells.findIndex((cell) => cell?.key === preferred.key);
  return { cells, at: Math.max(at, 0), prior };
}

/** Fills the empty cells with the series most worth seeing beside the given one. */
export function fillEmptyCells(cells: Cell[], studies: Study[], series?: Series | null): Cell[] {
  const shown = new Set(cells.filter((c): c is Series => c !== null).map((c) => c.key));
  const seriesStudy = series ? studyOfSeries(studies, series.key) : undefined;
  const sameStudy = series && seriesStudy ? seriesByThickness(seriesStudy, series) : [];
  const otherStudies = studies
    .filter((study) => study !== seriesStudy)
    .map(preferredSeries)
    .filter((s): s is Series => s !== undefined);
  const all = studies.flatMap((study) => study.series);
  const sequence = cells.length >= 3 ? [...sameStudy, ...otherStudies, ...all] : [...otherStudies, ...sameStudy, ...all];
  const filled = cells.slice();
  for (let i = 0; i < filled.length; i++) {
    if (filled[i] !== null) continue;
    const next = sequence.find((s) => !shown.has(s.key));
    if (!next) break;
    filled[i] = next;
    shown.add(next.key);
  }
  return filled;
}

/** What this window shows when its paired window has just opened a study. */
export function followerSeries(study: Study, studies: Study[], shownInPair: ReadonlySet<string>): Series[] {
  const preferred = preferredSeries(study);
  if (!preferred) return [];
  if (isRadiograph(preferred.modality)) {
    const prior = priorOf(study, studies);
    const priorSeries = prior ? preferredSeries(prior) : undefined;
    return priorSeries ? [priorSeries] : [];
  }
  const list = seriesByThickness(study, preferred);
  const candidates = list.length > 0 ? list : study.series;
  const notShown = candidates.filter((s) => !shownInPair.has(s.key));
  return notShown.length > 0 ? notShown : candidates;
}
