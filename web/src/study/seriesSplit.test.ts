import { describe, expect, it } from 'vitest';
import { makeSeries, makeStudy } from '../testing/studies';
import { orientationLabel, planeFactsOf, remapCells, splitSeries } from './seriesSplit';
import type { PlaneFacts } from './seriesSplit';
import type { Series } from './types';

const axial = [1, 0, 0, 0, 1, 0];
const coronal = [1, 0, 0, 0, 0, -1];
const sagittal = [0, 1, 0, 0, 0, -1];
const oblique1 = [0.8, 0.6, 0, 0, 0, -1];
const oblique2 = [0.6, 0.8, 0, 0, 0, -1];

type Plane = { cosines: number[]; position: number[] } | undefined;

/** A series whose images lie on the given planes, looked up by image id. */
function seriesOn(planes: Plane[], options: Partial<Series> = {}) {
  const series = { ...makeSeries(options.description ?? 'Body', { images: planes.length }), ...options };
  series.imageIds = planes.map((_, i) => `${series.key}/img${i + 1}`);
  const facts = new Map<string, PlaneFacts | undefined>();
  planes.forEach((plane, i) => {
    const id = series.imageIds[i];
    facts.set(id, plane && planeFactsOf(id, plane.cosines.slice(0, 3), plane.cosines.slice(3), plane.position));
  });
  return { series, lookup: (id: string) => facts.get(id) };
}

const axialAt = (z: number): Plane => ({ cosines: axial, position: [0, 0, z] });
const stack = (count: number, plane: (i: number) => Plane) => Array.from({ length: count }, (_, i) => plane(i));

function parts(planes: Plane[], options: Partial<Series> = {}) {
  const { series, lookup } = seriesOn(planes, options);
  return { series, parts: splitSeries(series, lookup) };
}

describe('splitSeries', () => {
  it('splits sagittal localisers from axial slices', () => {
    const { series, parts: result } = parts([
      { cosines: sagittal, position: [0, 0, 0] },
      { cosines: sagittal, position: [10, 0, 0] },
      ...stack(120, (i) => axialAt(-i)),
    ]);
    expect(result.map((p) => [p.key, p.description, p.imageIds.length])).toEqual([
      [`${series.key}#1`, 'Body · Sagittal', 2],
      [`${series.key}#2`, 'Body · Axial', 120],
    ]);
    expect(result[1].number).toBe(series.number);
    expect(result[1].modality).toBe(series.modality);
  });

  it.each([
    ['two images', stack(2, (i) => axialAt(i))],
    ['five orientations of 10 images', [axial, coronal, sagittal, oblique1, oblique2].flatMap((c) => stack(10, (i) => ({ cosines: c, position: [0, 0, i] })))],
    ['three orientations of 2 images', [axial, coronal, sagittal].flatMap((c) => stack(2, (i) => ({ cosines: c, position: [0, 0, i] })))],
    ['an image without position', [...stack(5, (i) => axialAt(i)), undefined]],
    ['9 images at each position', stack(18, (i) => axialAt(i % 2))],
    ['3 and 4 images at the positions', [...stack(6, (i) => axialAt(i % 2)), axialAt(0), axialAt(5), axialAt(5), axialAt(5)]],
    ['one image per position', stack(30, (i) => axialAt(i))],
    ['cosines that agree to two decimals', stack(6, (i) => ({ cosines: [1, 0.001, 0, 0, 1, 0.004], position: [0, 0, i] })).concat(stack(6, (i) => axialAt(10 + i)))],
  ])('keeps a series of %s whole', (_name, planes) => {
    const { series, parts: result } = parts(planes);
    expect(result).toEqual([series]);
  });

  it('never splits a multi-frame object', () => {
    const series = makeSeries('XA', { images: 0 });
    series.imageIds = ['qmx:1?frame=1', 'qmx:1?frame=2', 'qmx:1?frame=3'];
    expect(splitSeries(series, () => undefined)).toEqual([series]);
  });

  it('splits 80 images at 20 positions into four phases in acquisition order', () => {
    const { series, parts: result } = parts(stack(80, (i) => axialAt(i % 20)));
    expect(result.map((p) => [p.key, p.description, p.imageIds.length])).toEqual([1, 2, 3, 4].map((k) => [`${series.key}#r${k}`, `Body · ${k}/4`, 20]));
    expect(result[1].imageIds[0]).toBe(`${series.key}/img21`);
  });

  it('counts positions within half a hundredth of a millimetre as one', () => {
    const planes = stack(10, (i) => axialAt((i % 5) + (i >= 5 ? 0.004 : 0)));
    expect(parts(planes).parts.map((p) => p.imageIds.length)).toEqual([5, 5]);
  });

  it('splits orientation parts by their phases', () => {
    const { series, parts: result } = parts([
      ...stack(40, (i) => axialAt(i % 20)),
      ...stack(40, (i) => ({ cosines: coronal, position: [0, i % 20, 0] })),
    ]);
    expect(result.map((p) => [p.key, p.description])).toEqual([
      [`${series.key}#1#1`, 'Body · Axial · 1/2'],
      [`${series.key}#1#2`, 'Body · Axial · 2/2'],
      [`${series.key}#2#1`, 'Body · Coronal · 1/2'],
      [`${series.key}#2#2`, 'Body · Coronal · 2/2'],
    ]);
  });

  it('names parts of a series without description by its number', () => {
    const { parts: result } = parts([...stack(3, (i) => axialAt(i)), ...stack(1, () => ({ cosines: coronal, position: [0, 0, 0] }))], {
      description: '',
      number: 5,
    });
    expect(result.map((p) => p.description)).toEqual(['Series 5 · Axial', 'Series 5 · Coronal']);
  });
});

describe('plane facts and orientation labels', () => {
  it.each([
    [[0.6, 0.6, 0.53], 'Oblique'],
    [[0, -0.95, 0.3], 'Coronal'],
    [[0.96, 0.28, 0], 'Sagittal'],
    [[0, 0, -1], 'Axial'],
    [[0.7071, 0, 0.7071], 'Oblique'],
  ])('%j is %s', (normal, label) => {
    expect(orientationLabel(normal)).toBe(label);
  });

  it('rounds cosines to hundredths, writes no negative zero and rounds the position', () => {
    const facts = planeFactsOf('x', [1, -0.001, 0.005], [0, 1, -0.004], [3, 4, -12.3449])!;
    expect(facts.orientation).toBe('100,0,1,0,100,0');
    expect(facts.at).toBe(-12.34);
    expect(planeFactsOf('x', [1, 0], [0, 1, 0], [0, 0, 0])).toBeUndefined();
    expect(planeFactsOf('x', [1, 0, 0], [0, 1, 0], null)).toBeUndefined();
  });
});

describe('remapCells', () => {
  it('moves a cell to the largest part of its split series, and gives the same list when nothing moved', () => {
    const localiser = { ...makeSeries('Body', { images: 2 }), key: 'uid#1' };
    const slices = { ...makeSeries('Body', { images: 120 }), key: 'uid#2' };
    const other = makeSeries('Other');
    const studies = [makeStudy('s', '20240101', [localiser, slices, other])];
    const whole = { ...makeSeries('Body', { images: 122 }), key: 'uid' };
    const gone = { ...makeSeries('Gone'), key: 'gone' };
    expect(remapCells([whole, other, null, gone], studies)).toEqual([slices, other, null, gone]);
    const unchanged = [other, null];
    expect(remapCells(unchanged, studies)).toBe(unchanged);
  });

  it('takes the first part on a tie', () => {
    const a = { ...makeSeries('P', { images: 20 }), key: 'uid#r1' };
    const b = { ...makeSeries('P', { images: 20 }), key: 'uid#r2' };
    const cell = { ...makeSeries('P', { images: 40 }), key: 'uid' };
    expect(remapCells([cell], [makeStudy('s', '20240101', [a, b])])).toEqual([a]);
  });
});
