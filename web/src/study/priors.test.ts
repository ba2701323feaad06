import { describe, expect, it } from 'vitest';
import { makeSeries, makeStudy } from '../testing/studies';
import {
  dateGap,
  firstSeries,
  laterality,
  pickPrior,
  preferredCtSeries,
  preferredSeries,
  priorNote,
  priorOf,
  seriesByThickness,
  timeGap,
} from './priors';
import type { PriorCandidate } from './priors';
import { matchesEntry, seriesWords } from './seriesWords';

const ctStudy = (...descriptions: string[]) => makeStudy('ct', '20240101', descriptions.map((d) => makeSeries(d)));

describe('preferred series', () => {
  it.each([
    [['Lung 1.0', 'Abdomen C+ 5mm', 'PV 5mm', 'Cor PV'], 'PV 5mm'],
    [['Lung 1.0', 'Abdomen C+ 5mm', 'Cor PV'], 'Abdomen C+ 5mm'],
    [['Arterial C+', 'Delayed C+'], undefined],
    [['W/O contrast', 'Plain'], undefined],
    [['NC 5mm', 'Portovenous 3mm'], 'Portovenous 3mm'],
    [['Portalvenous', 'Contrast'], 'Contrast'],
    [['Bone C+', 'MIP C+', 'CE 5mm'], 'CE 5mm'],
  ])('among %j prefers %j', (descriptions, preferred) => {
    expect(preferredCtSeries(ctStudy(...descriptions))?.description).toBe(preferred);
  });

  it('falls back to the first real stack, else the first series', () => {
    const scout = makeSeries('Scout', { images: 2 });
    const arterial = makeSeries('Arterial C+');
    expect(preferredSeries(makeStudy('a', '20240101', [scout, arterial]))).toBe(arterial);
    const tiny = makeSeries('One', { images: 1 });
    expect(preferredSeries(makeStudy('b', '20240101', [tiny, makeSeries('Two', { images: 2 })]))).toBe(tiny);
    expect(firstSeries(makeStudy('c', '20240101', []))).toBeUndefined();
  });

  it('considers only CT real stacks', () => {
    expect(preferredCtSeries(makeStudy('mr', '20240101', [makeSeries('PV', { modality: 'MR' })]))).toBeUndefined();
    expect(preferredCtSeries(makeStudy('ct', '20240101', [makeSeries('PV', { images: 2 })]))).toBeUndefined();
  });

  it('reads series words as whole words, "…" entries as word beginnings', () => {
    expect(seriesWords('W/O contrast')).toBe(' W O CONTRAST ');
    expect(seriesWords('ซีที PV')).toBe(' PV ');
    expect(matchesEntry(seriesWords('Portovenous'), 'PORTO…')).toBe(true);
    expect(matchesEntry(seriesWords('Portalvenous'), 'PORTAL')).toBe(false);
    expect(matchesEntry(seriesWords('Abd C+'), 'C+')).toBe(true);
  });

  it('lists same-thickness stacks first, each part in study order', () => {
    const a = makeSeries('A', { thickness: 1 });
    const b = makeSeries('B', { thickness: 5 });
    const c = makeSeries('C', { thickness: 1 });
    const scout = makeSeries('Scout', { thickness: 1, images: 2 });
    expect(seriesByThickness(makeStudy('s', '20240101', [a, b, scout, c]), c)).toEqual([a, c, b]);
  });
});

describe('laterality', () => {
  it.each([
    ['KNEE RT', 'R'],
    ['Knee Left', 'L'],
    ['HAND R', 'R'],
    ['L-SPINE', ''],
    ['LS SPINE AP', ''],
    ['T-L SPINE', ''],
    ['C SPINE', ''],
    ['R/O fracture', ''],
    ['R / O fracture L', 'L'],
    ['SPINE T/L', ''],
    ['เข่าขวา', 'R'],
    ['เข่าซ้าย', 'L'],
    ['เข่าขวา ซ้าย', ''],
    ['BOTH KNEES R L', ''],
    ['CHEST PA', ''],
  ])('%j reads %j', (description, side) => {
    expect(laterality(description)).toBe(side);
  });
});

describe('pickPrior', () => {
  const candidate = (studyUid: string, date: string, description: string, modality: string, time = '1000'): PriorCandidate => ({
    studyUid,
    date,
    time,
    description,
    modality,
  });

  it('prefers an earlier study sharing a description word over a newer one', () => {
    const current = candidate('now', '20240101', 'CHEST PA', 'CR');
    const chest = candidate('chest', '20220101', 'CHEST PA', 'DX');
    const knee = candidate('knee', '20230101', 'KNEE RT', 'DX');
    expect(pickPrior(current, [knee, chest])).toBe(chest);
    expect(pickPrior(candidate('now', '20240101', 'ABDOMEN', 'CR'), [chest, knee])).toBe(knee);
  });

  it('drops the other side and keeps studies without a side', () => {
    const current = candidate('now', '20240101', 'KNEE RT', 'CR');
    const left = candidate('left', '20231201', 'KNEE LT', 'CR');
    const plain = candidate('plain', '20230101', 'KNEE', 'CR');
    expect(pickPrior(current, [left, plain])).toBe(plain);
  });

  it.each([
    ['same date, earlier time', '1000', '0900', true],
    ['same date and time', '1000', '1000', false],
    ['same date, later time', '1000', '1100', false],
    ['same date, time written with colons', '1030', '10:05', true],
    ['a missing time against midnight', '0000', '', false],
  ])('%s (now %s, other %s): earlier is %s', (_name, now, time, earlier) => {
    const other = candidate('other', '20240101', 'CT', 'CT', time);
    expect(pickPrior(candidate('now', '20240101', 'CT', 'CT', now), [other])).toBe(earlier ? other : undefined);
  });

  it('compares within the modality group and never picks the study itself', () => {
    const current = candidate('now', '20240101', 'CT', 'CT');
    expect(pickPrior(current, [candidate('now', '20200101', 'CT', 'CT'), candidate('mr', '20200101', 'CT', 'MR')])).toBeUndefined();
    expect(pickPrior(current, [])).toBeUndefined();
  });
});

describe('priorOf and priorNote', () => {
  const studyOn = (key: string, date: string, time = '100000', patientId = '12345', images = 10) =>
    makeStudy(key, date, [makeSeries(`${key} CT`, { images })], { time, patientId });

  it('picks the prior among the same patient’s studies with full dates', () => {
    const now = studyOn('now', '20240110');
    const older = studyOn('older', '20220105', '100000', '0012345');
    const stranger = studyOn('stranger', '20230101', '100000', '999');
    const undated = studyOn('undated', '2023');
    expect(priorOf(now, [now, older, stranger, undated])).toBe(older);
    expect(priorOf(undated, [now, older, undated])).toBeUndefined();
  });

  it.each([
    ['20220105', '20240110', 'PRIOR · 05/01/2022 (2y)'],
    ['20240102', '20240110', 'PRIOR · 02/01/2024 (8d)'],
    ['20221015', '20240110', 'PRIOR · 15/10/2022 (1y 2m)'],
  ])('a cell showing %s beside %s reads %j', (older, newer, note) => {
    const prior = studyOn('prior', older);
    const current = studyOn('current', newer);
    expect(priorNote(prior.series[0], [current, prior])).toBe(note);
    expect(priorNote(current.series[0], [current, prior])).toBeUndefined();
  });

  it('notes the time gap between two studies of one day', () => {
    const early = studyOn('early', '20240110', '0815');
    const late = studyOn('late', '20240110', '1020');
    expect(priorNote(early.series[0], [late, early])).toBe('PRIOR · 10/01/2024 08:15 (2h 5m)');
    expect(priorNote(late.series[0], [late, early])).toBeUndefined();
  });

  it('compares only with studies of the same patient that have series', () => {
    const older = studyOn('older', '20220105');
    const stranger = studyOn('stranger', '20240110', '100000', '999');
    const reportOnly = makeStudy('report', '20240110', [], { patientId: '12345' });
    expect(priorNote(older.series[0], [stranger, reportOnly, older])).toBeUndefined();
    expect(priorNote(makeSeries('unknown'), [older])).toBeUndefined();
  });

  it.each([
    ['20240110', '20240122', '12d'],
    ['20240131', '20240229', '29d'],
    ['20240131', '20240301', '1m'],
    ['20230110', '20240110', '1y'],
    ['20221110', '20240210', '1y 3m'],
    ['20230910', '20240210', '5m'],
    ['20230915', '20240210', '4m'],
  ])('dateGap(%s, %s) is %s', (a, b, gap) => {
    expect(dateGap(a, b)).toBe(gap);
  });

  it.each([
    ['0815', '1020', '2h 5m'],
    ['0800', '1000', '2h'],
    ['0915', '1000', '45m'],
    ['1000', '100030', '0m'],
  ])('timeGap(%s, %s) is %s', (a, b, gap) => {
    expect(timeGap(a, b)).toBe(gap);
  });
});
