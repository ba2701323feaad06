import { describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { fixtureDir } from '../testing/fixtures';
import { groupPatients } from '../study/patientIdentity';
import { preferredSeries, priorOf } from '../study/priors';
import { buildStudies } from '../study/studyModel';
import { describeStudies } from './describeStudies';
import { loadFolder } from './loadFolder';

describe('a folder of one patient’s studies, loaded as the page loads it', async () => {
  const loaded = await loadFolder(join(fixtureDir, 'studies'));
  const studies = buildStudies(loaded.images, loaded.reports);
  const ct = studies.find((s) => s.date === '20240110')!;
  const byDescription = (description: string) => ct.series.filter((s) => s.description.startsWith(description));

  it('admits every file', () => {
    expect(loaded.skipped).toEqual([]);
    expect(loaded.duplicates).toEqual([]);
    expect(loaded.reports.map((r) => r.format).sort()).toEqual(['pdf', 'sr']);
  });

  it('splits localisers, phases and reformats by the image geometry', () => {
    expect(byDescription('Abdomen').map((s) => [s.key.slice(-2), s.description, s.imageIds.length])).toEqual([
      ['#1', 'Abdomen · Sagittal', 2],
      ['#2', 'Abdomen · Axial', 12],
    ]);
    expect(byDescription('Dynamic').map((s) => [s.key.slice(-3), s.imageIds.length])).toEqual([
      ['#r1', 5],
      ['#r2', 5],
      ['#r3', 5],
      ['#r4', 5],
    ]);
    expect(byDescription('Reformats').map((s) => s.description)).toEqual(['Reformats · Axial', 'Reformats · Coronal', 'Reformats · Sagittal']);
  });

  it('prefers the portal-venous series and picks the older CT as the prior', () => {
    expect(preferredSeries(ct)?.description).toBe('PV 5mm');
    expect(priorOf(ct, studies)?.date).toBe('20220105');
    const cr = studies.find((s) => s.date === '20240111')!;
    expect(priorOf(cr, studies)?.date).toBe('20230111');
    expect(ct.reports.map((r) => r.format)).toEqual(['pdf', 'sr']);
  });

  it('sees one patient although the older CT writes the HN without leading zeros', () => {
    expect(groupPatients(studies)).toHaveLength(1);
    const text = describeStudies(studies).join('\n');
    expect(text).toContain('Patient นายสมชาย ใจดี · HN 0012345 · born 01/01/1980');
    expect(text).toContain('prior: 05/01/2022 09:00 CT ABDOMEN');
  });
});
