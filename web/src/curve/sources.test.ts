import { describe, expect, it } from 'vitest';
import type { Series, Study } from '../study/types';
import { curveSources, matchingSlice, noOtherTimeText, noPositionText } from './sources';
import type { SlicePlane, SourceDeps } from './sources';

const axial = [0, 0, 1];
/** Planes of image ids named "<series>/<z>", at z; "tilted/" ids lie in a tilted plane. */
function planesOf(ids: readonly string[]): SlicePlane[] {
  return ids.flatMap((id, index) => {
    const z = Number(id.split('/')[1]);
    if (!Number.isFinite(z)) return [];
    const normal = id.startsWith('tilted') ? [0, 0.2, 0.98] : axial;
    return [{ index, normal, offset: z }];
  });
}
const deps = (frameTime?: number): SourceDeps => ({ slicePlanes: planesOf, frameTimeOf: () => frameTime });

const series = (key: string, ids: string[], description = '', thickness = 5): Series => ({
  key,
  number: 1,
  description,
  modality: 'CT',
  thickness,
  imageIds: ids,
});
const study = (...list: Series[]): Study => ({ key: 'st', series: list }) as Study;
const slices = (name: string, zs: number[]) => zs.map((z) => `${name}/${z}`);
const frames = (base: string, n: number) => Array.from({ length: n }, (_, k) => `${base}?frame=${k + 1}`);

describe('the images a time curve compares', () => {
  it('times the 30 frames of a file by its frame time', () => {
    const run = series('xa', frames('qmx:4', 30));
    const found = curveSources(run, 'qmx:4?frame=7', [], [0, 0, 0], deps(500));
    expect(found).toMatchObject({ title: '30 frames' });
    const labels = typeof found === 'string' ? [] : found.sources.map((s) => s.label);
    expect([labels[0], labels[1], labels[29]]).toEqual(['0.0 s', '0.5 s', '14.5 s']);
  });

  it('numbers the frames without a frame time, only those of the shown file', () => {
    const run = series('xa', [...frames('qmx:4', 3), ...frames('qmx:5', 2)]);
    const found = curveSources(run, 'qmx:5?frame=1', [], [0, 0, 0], deps());
    expect(found).toEqual({ title: '2 frames', sources: [{ label: '1', imageId: 'qmx:5?frame=1' }, { label: '2', imageId: 'qmx:5?frame=2' }] });
  });

  it('takes only the frames at the ROI when the frames of a file are different slices', () => {
    // An enhanced file: two passes over three positions.
    const ids = frames('qmx:9', 6);
    const at = [0, 10, 20, 0, 10, 20];
    const enhanced: SourceDeps = {
      slicePlanes: (list) => list.map((id, index) => ({ index, normal: axial, offset: at[ids.indexOf(id)] })),
      frameTimeOf: () => 1000,
    };
    const found = curveSources(series('mf', ids), 'qmx:9?frame=2', [], [0, 0, 10.4], enhanced);
    expect(found).toEqual({
      title: '2 frames',
      sources: [
        { label: '1.0 s', imageId: 'qmx:9?frame=2' },
        { label: '4.0 s', imageId: 'qmx:9?frame=5' },
      ],
    });
  });

  it('compares the phases of a split series only, labelled by phase', () => {
    const p1 = series('1.2#r1', slices('p1', [0, 5, 10]), 'Dynamic · Phase 1');
    const p2 = series('1.2#r2', slices('p2', [0, 5, 10]), 'Dynamic · Phase 2');
    const other = series('1.3', slices('o', [0, 5, 10]), 'PV');
    const found = curveSources(p2, 'p2/5', [study(p1, p2, other)], [0, 0, 5], deps());
    expect(found).toEqual({
      title: '2 ชุดใน series เดียวกัน',
      sources: [
        { label: 'Phase 1', imageId: 'p1/5' },
        { label: 'Phase 2', imageId: 'p2/5' },
      ],
    });
  });

  it('compares the study’s series of more than 2 images at the same place, leaving out tilted ones', () => {
    const nc = series('nc', slices('nc', [0, 5, 10, 15]), 'NC');
    const art = series('art', slices('art', [1, 6, 11, 16]), '');
    const far = series('far', slices('far', [30, 35, 40]), 'Far');
    const small = series('small', slices('small', [5, 10]), 'Two');
    const tilted = series('tilted', slices('tilted', [0, 5, 10]), 'Tilted');
    const found = curveSources(nc, 'nc/10', [study(nc, art, far, small, tilted)], [0, 0, 10], deps());
    expect(found).toEqual({
      title: '2 series ที่ตำแหน่งเดียวกัน',
      sources: [
        { label: 'NC', imageId: 'nc/10' },
        { label: 'Series 1', imageId: 'art/11' },
      ],
    });
  });

  it('says why when the image has no position or nothing else matches', () => {
    const plain = series('sc', ['sc/x', 'sc/y', 'sc/z']);
    expect(curveSources(plain, 'sc/x', [study(plain)], [0, 0, 0], deps())).toBe(noPositionText);
    // A current series of 2 images is no candidate of its own: one point only.
    const two = series('two', slices('two', [0, 5]));
    const other = series('o', slices('o', [0, 5, 10]));
    expect(curveSources(two, 'two/0', [study(two, other)], [0, 0, 0], deps())).toBe(noOtherTimeText);
  });
});

describe('the matching slice of another series', () => {
  it('is the nearest slice within the tolerance, the first of equals', () => {
    const ids = slices('s', [0, 4, 8]);
    expect(matchingSlice(ids, [0, 0, 2], axial, 3, planesOf)).toBe('s/0');
    expect(matchingSlice(ids, [0, 0, 7], axial, 3, planesOf)).toBe('s/8');
    expect(matchingSlice(ids, [0, 0, 12], axial, 3, planesOf)).toBeUndefined();
    expect(matchingSlice(slices('tilted', [0]), [0, 0, 0], axial, 3, planesOf)).toBeUndefined();
  });
});
