import { describe, expect, it } from 'vitest';
import type { PacsStudy } from '../app/state/appState';
import { makeSeries, makeStudy } from '../testing/studies';
import { examList, examMatches, modalityCounts, searchWords, shownExams, type ExamItem } from './examList';

const pacs = (studyUid: string, date: string, modality: string, description = '', time = '090000', accession = ''): PacsStudy => ({
  studyUid,
  date,
  time,
  modality,
  description,
  accession,
  patientName: 'SOMCHAI',
  patientSex: 'M',
  patientAge: '045Y',
});

const item = (date: string, over: Partial<ExamItem> = {}): ExamItem => ({
  key: date,
  date,
  time: '',
  modality: 'CT',
  description: 'CHEST CT',
  accession: 'ACC77',
  ...over,
});

describe('examList', () => {
  it('merges five PACS studies with one open among them and two local-only studies, newest first', () => {
    const openPacs = makeStudy('p3', '20240301', [makeSeries('Axial', { modality: 'CT', images: 7 })]);
    const localA = makeStudy('local-a', '20250101', [makeSeries('T1', { modality: 'MR' })], { time: '083000' });
    const localB = makeStudy('local-b', '20200101', []);
    const list = examList(
      [openPacs, localA, localB],
      [pacs('p1', '20240501', 'CT'), pacs('p2', '20240401', 'MR'), pacs('p3', '20240301', 'CT'), pacs('p4', '20240201', 'CR'), pacs('p5', '20240101', 'CT')],
    );
    expect(list.map((i) => i.key)).toEqual(['local-a', 'p1', 'p2', 'p3', 'p4', 'p5', 'local-b']);
    const open = list.find((i) => i.key === 'p3')!;
    expect(open.study).toBe(openPacs);
    expect(open.pacs?.studyUid).toBe('p3');
    expect(list[0]).toMatchObject({ modality: 'MR', accession: '', study: localA });
    expect(list[6].modality).toBe('');
  });

  it('orders by date and the first six digits of the time; a PACS row comes before a local row of the same moment', () => {
    const local = makeStudy('local', '20240101', [], { time: '09:30:00.5' });
    const list = examList([local], [pacs('early', '20240101', 'CT', '', '0800'), pacs('same', '20240101', 'CT', '', '093000')]);
    expect(list.map((i) => i.key)).toEqual(['same', 'local', 'early']);
  });
});

describe('exam search', () => {
  it.each([
    ['2568', '20250314', true],
    ['2025', '20250314', true],
    ['2567', '20250314', false],
    ['10/2568', '20251031', true],
    ['10/2568', '20250314', false],
    ['03/2025', '20250314', true],
    ['14/03/2025', '20250314', true],
    ['14/03/2568', '20250314', true],
    ['31/10/2568', '20251031', true],
    ['chest ct', '20250314', true],
    ['CHEST   mr', '20250314', false],
    ['acc77', '20250314', true],
    ['  ', '20250314', true],
  ])('%j finds the exam of %s: %s', (typed, date, found) => {
    expect(examMatches(item(date), searchWords(typed))).toBe(found);
  });
});

describe('modality filter', () => {
  const rows = [
    item('1', { modality: 'CT' }),
    item('2', { modality: 'MR' }),
    item('3', { modality: 'CR' }),
    item('4', { modality: 'MR' }),
    item('5', { modality: 'CT' }),
    item('6', { modality: 'MR' }),
    item('7', { modality: 'CT' }),
  ];

  it('orders modalities by count, ties by first appearance, "?" for none', () => {
    expect(modalityCounts(rows).map((c) => `${c.modality} ${c.count}`)).toEqual(['CT 3', 'MR 3', 'CR 1']);
    expect(modalityCounts([item('1', { modality: '' })])).toEqual([{ modality: '?', count: 1 }]);
  });

  it('shows the chosen modalities only, ignores choices absent from the list, and combines with the search', () => {
    expect(shownExams(rows, new Set(['CT', 'MR']), '')).toHaveLength(6);
    expect(shownExams(rows, new Set(['US']), '')).toHaveLength(7);
    expect(shownExams(rows, new Set(['CR']), 'chest').map((r) => r.key)).toEqual(['3']);
    expect(shownExams(rows, new Set(), 'nothing-like-this')).toEqual([]);
  });
});
