import { describe, expect, it } from 'vitest';
import { makeSeries, makeStudy } from '../testing/studies';
import {
  fillEmptyCells,
  followerSeries,
  isPriorLayout,
  matchKeywords,
  matchingPriorSeries,
  priorHanging,
  topRowSeries,
} from './hanging';
import type { Series } from './types';

const keys = (cells: (Series | null)[] | undefined) => cells?.map((c) => c?.description ?? null);

function abdomen() {
  const nc = makeSeries('NC 5mm');
  const art = makeSeries('Art 5mm');
  const pv = makeSeries('PV 5mm');
  const lung = makeSeries('Lung 1.0', { thickness: 1 });
  const current = makeStudy('current', '20240110', [nc, art, pv, lung]);
  const prior = makeStudy('prior', '20220105', [makeSeries('PV 5mm'), makeSeries('Plain 5mm'), makeSeries('Arterial 5mm')]);
  return { nc, art, pv, lung, current, prior };
}

describe('comparison hanging', () => {
  it('puts the current study on top and the matching prior series below, the preferred cell active', () => {
    const { pv, current, prior } = abdomen();
    const hanging = priorHanging({ rows: 2, cols: 3 }, [current, prior], pv)!;
    expect(keys(hanging.cells)).toEqual(['NC 5mm', 'Art 5mm', 'PV 5mm', 'Plain 5mm', 'Arterial 5mm', 'PV 5mm']);
    expect(hanging.cells[5]).toBe(prior.series[0]);
    expect(hanging.at).toBe(2);
    expect(hanging.prior).toBe(prior);
  });

  it('hangs around a series of the prior with the later study on top, that series active', () => {
    const { current, prior } = abdomen();
    const hanging = priorHanging({ rows: 2, cols: 4 }, [current, prior], prior.series[1])!;
    expect(keys(hanging.cells)).toEqual(['NC 5mm', 'Art 5mm', 'PV 5mm', 'Lung 1.0', 'Plain 5mm', 'Arterial 5mm', 'PV 5mm', null]);
    expect(hanging.at).toBe(4);
  });

  it('uses a given top row only when it shows series of the current study', () => {
    const { nc, pv, current, prior } = abdomen();
    const given = priorHanging({ rows: 2, cols: 3 }, [current, prior], pv, [pv, null, nc])!;
    expect(keys(given.cells)).toEqual(['PV 5mm', null, 'NC 5mm', 'PV 5mm', null, 'Plain 5mm']);
    expect(priorHanging({ rows: 2, cols: 3 }, [current, prior], pv, [null, null, null])).toBeUndefined();
    expect(priorHanging({ rows: 2, cols: 3 }, [current, prior], pv, [prior.series[0]])).toBeUndefined();
  });

  it.each([
    ['a layout that is no comparison layout', { rows: 1, cols: 3 }],
    ['a 2 × 2 layout', { rows: 2, cols: 2 }],
  ])('gives nothing for %s', (_name, layout) => {
    const { pv, current, prior } = abdomen();
    expect(isPriorLayout(layout)).toBe(false);
    expect(priorHanging(layout, [current, prior], pv)).toBeUndefined();
  });

  it('gives nothing without a prior, and fills the layout from the study instead', () => {
    const { nc, art, pv, lung, current } = abdomen();
    expect(priorHanging({ rows: 2, cols: 3 }, [current], pv)).toBeUndefined();
    const extra = makeSeries('Cor PV');
    const study = { ...current, series: [nc, art, pv, lung, extra] };
    const top = topRowSeries(study, 3)!;
    expect(keys(fillEmptyCells([...top, null, null, null], [study], pv))).toEqual(['NC 5mm', 'Art 5mm', 'PV 5mm', 'Cor PV', 'Lung 1.0', null]);
  });

  it('has no top row for an X-ray study', () => {
    const chest = makeStudy('xr', '20240110', [makeSeries('CHEST PA', { modality: 'CR', images: 1 })]);
    const older = makeStudy('xr-old', '20230110', [makeSeries('CHEST PA', { modality: 'DX', images: 1 })]);
    expect(topRowSeries(chest, 3)).toBeUndefined();
    expect(priorHanging({ rows: 2, cols: 3 }, [chest, older], chest.series[0])).toBeUndefined();
  });

  it('puts the preferred series into the last top cell when the row would miss it', () => {
    const study = makeStudy('ct', '20240110', [
      makeSeries('NC 5mm'),
      makeSeries('Art 5mm'),
      makeSeries('Delayed 5mm'),
      makeSeries('PV 2mm', { thickness: 2 }),
    ]);
    expect(keys(topRowSeries(study, 3))).toEqual(['NC 5mm', 'Art 5mm', 'PV 2mm']);
  });
});

describe('matchingPriorSeries', () => {
  const prior = (...series: Series[]) => makeStudy('prior', '20200101', series);

  it('prefers the same words, the closest thickness first', () => {
    const thin = makeSeries('PV', { thickness: 1 });
    const thick = makeSeries('PV', { thickness: 5 });
    expect(matchingPriorSeries(makeSeries('PV', { thickness: 3 }), prior(thin, thick), new Set())).toBe(thin);
    expect(matchingPriorSeries(makeSeries('PV', { thickness: 4 }), prior(thin, thick), new Set())).toBe(thick);
    expect(matchingPriorSeries(makeSeries('PV', { thickness: 4 }), prior(thin, thick), new Set([thick.key]))).toBe(thin);
  });

  it('skips other modalities and stacks of two images or fewer', () => {
    expect(matchingPriorSeries(makeSeries('PV'), prior(makeSeries('PV', { modality: 'MR' }), makeSeries('PV', { images: 2 })), new Set())).toBeUndefined();
  });

  it.each([
    ['T2 AX FLAIR 5mm', 'T2 FLAIR', true],
    ['T2 AX FLAIR', 'T1 FLAIR', false],
    ['DWI B1000', 'DWI', true],
    ['Brain H31s', 'Brain B30f', true],
    ['Brain S1 thin', 'Brain', true],
    ['Brain', 'Head', false],
  ])('matches MR %j with %j by keywords: %s', (mine, theirs, matched) => {
    const candidate = makeSeries(theirs, { modality: 'MR' });
    expect(matchingPriorSeries(makeSeries(mine, { modality: 'MR' }), prior(candidate), new Set())).toBe(matched ? candidate : undefined);
  });

  it('requires equal signature flags', () => {
    expect(matchingPriorSeries(makeSeries('Cor PV'), prior(makeSeries('PV 5mm')), new Set())).toBeUndefined();
    const venous = makeSeries('Venous phase');
    expect(matchingPriorSeries(makeSeries('PV 5mm'), prior(makeSeries('Lung'), venous), new Set())).toBe(venous);
  });

  it('drops numbers, kernels and plane words from the keywords', () => {
    expect(matchKeywords(makeSeries('Brain AX 5mm B30f H31s BR40 S1 thin 3D'))).toEqual(['BRAIN']);
  });
});

describe('filling empty cells', () => {
  it('fills a 2 × 2 grid with same-thickness stacks, then other studies’ preferred series, then anything', () => {
    const a = makeSeries('A 5mm');
    const b = makeSeries('B 5mm');
    const thin = makeSeries('C 1mm', { thickness: 1 });
    const current = makeStudy('current', '20240110', [a, b, thin]);
    const otherPv = makeSeries('PV 5mm');
    const other = makeStudy('other', '20200101', [makeSeries('Plain'), otherPv]);
    expect(fillEmptyCells([a, null, null, null], [current, other], a)).toEqual([a, b, thin, otherPv]);
    expect(fillEmptyCells([a, null, null, null, null, null, null], [current, other], a)).toEqual([a, b, thin, otherPv, other.series[0], null, null]);
  });

  it('shows the other study first beside the current one in one or two cells', () => {
    const { pv, current, prior } = abdomen();
    expect(fillEmptyCells([pv, null], [current, prior], pv)).toEqual([pv, prior.series[0]]);
    expect(fillEmptyCells([pv, null], [current], pv)[1]?.description).toBe('NC 5mm');
  });

  it('fills from the multiphase study itself in three cells', () => {
    const phases = [1, 2, 3].map((k) => ({ ...makeSeries(`Dynamic · ${k}/3`), key: `dyn#r${k}` }));
    const pv = makeSeries('PV 5mm');
    const study = makeStudy('ct', '20240110', [...phases, pv]);
    const top = topRowSeries(study, 3)!;
    expect(keys(top)).toEqual(['Dynamic · 1/3', 'Dynamic · 2/3', 'PV 5mm']);
    expect(fillEmptyCells([phases[0], null, null], [study], phases[0])).toEqual([phases[0], phases[1], phases[2]]);
  });

  it('fills from every study when no series is given', () => {
    const { current, prior } = abdomen();
    expect(keys(fillEmptyCells([null, null], [current, prior]))).toEqual(['PV 5mm', 'PV 5mm']);
  });
});

describe('followerSeries', () => {
  it('gives the prior radiograph for an X-ray study, nothing without a prior', () => {
    const now = makeStudy('now', '20240110', [makeSeries('CHEST PA', { modality: 'CR', images: 1 })]);
    const old = makeStudy('old', '20230110', [makeSeries('CHEST PA', { modality: 'DX', images: 1 })]);
    expect(followerSeries(now, [now, old], new Set())).toEqual([old.series[0]]);
    expect(followerSeries(now, [now], new Set())).toEqual([]);
    expect(followerSeries(makeStudy('empty', '20240110', []), [], new Set())).toEqual([]);
  });

  it('gives the same-thickness stacks not shown in the paired window, or all of them', () => {
    const { nc, art, pv, lung, current } = abdomen();
    expect(followerSeries(current, [current], new Set([pv.key]))).toEqual([nc, art, lung]);
    expect(followerSeries(current, [current], new Set([nc.key, art.key, pv.key, lung.key]))).toEqual([nc, art, pv, lung]);
    const small = makeStudy('small', '20240110', [makeSeries('One', { images: 1 })]);
    expect(followerSeries(small, [small], new Set())).toEqual(small.series);
  });
});
