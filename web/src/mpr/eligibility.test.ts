import { describe, expect, it } from 'vitest';
import type { PlaneFacts } from '../study/seriesSplit';
import { mprEligible, mprRefusal, mprRefusals } from './eligibility';

const axial = '100,0,0,0,100,0';
const stack = (at: number[], orientation: (i: number) => string = () => axial) => {
  const facts = new Map<string, PlaneFacts>(at.map((a, i) => [`id${i}`, { id: `id${i}`, orientation: orientation(i), normal: [0, 0, 1], at: a }]));
  return { ids: at.map((_, i) => `id${i}`), lookup: (id: string) => facts.get(id) };
};

describe('which series MPR takes', () => {
  it.each([
    ['CT', 4, false],
    ['CT', 5, true],
    ['MR', 5, true],
    ['PT', 9, true],
    ['NM', 9, true],
    ['CR', 9, false],
    ['US', 99, false],
  ])('%s with %i images: %s', (modality, count, ok) => expect(mprEligible(modality, count)).toBe(ok));

  it.each([
    ['one even stack', [0, 2, 4, 6, 8], undefined],
    ['unsorted but even', [8, 0, 4, 2, 6], undefined],
    ['spacing within 10 %', [0, 2, 4.15, 6, 8], undefined],
    ['a repeated position (phases)', [0, 2, 2, 4, 6], mprRefusals.repeated],
    ['a gap', [0, 2, 4, 8, 10], mprRefusals.uneven],
    ['spacing off by more than 10 %', [0, 2, 4.3, 6, 8], mprRefusals.uneven],
  ])('%s', (_, at, refusal) => {
    const { ids, lookup } = stack(at);
    expect(mprRefusal('CT', ids, lookup)).toBe(refusal);
  });

  it('refuses two orientations and images without position', () => {
    const mixed = stack([0, 2, 4, 6, 8], (i) => (i === 3 ? '100,0,0,0,0,-100' : axial));
    expect(mprRefusal('CT', mixed.ids, mixed.lookup)).toBe(mprRefusals.orientations);
    const { ids, lookup } = stack([0, 2, 4, 6, 8]);
    expect(mprRefusal('CT', ids, (id) => (id === 'id2' ? undefined : lookup(id)))).toBe(mprRefusals.noPosition);
    expect(mprRefusal('CT', ids.slice(0, 4), lookup)).toBe(mprRefusals.modality);
  });
});
