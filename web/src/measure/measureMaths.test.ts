import { describe, expect, it } from 'vitest';
import { calibratedBy, magnificationSpacing } from './calibrationRules';
import { ctrTextLines, deviationTextLines, formatStat, lengthTextLines, probeTextLines, shapeTextLines } from './format';
import { cardiothoracicRatio, footOfPerpendicular, shapeMeasures } from './geometry';
import { imageToWorld, planeOf, worldToImage } from './imageCoords';
import { frameKey, parseRecord, recordText, withFrame } from './record';

const stats = (s: Record<string, unknown>, label?: string) => ({ label, cachedStats: { t: s } });

describe('formatStat and text lines', () => {
  it.each([
    [9.999, '10.00'],
    [10, '10.0'],
    [99.94, '99.9'],
    [100, '100'],
    [0.123, '0.12'],
  ])('formatStat(%s) = %s', (x, text) => expect(formatStat(x)).toBe(text));

  it('prints each tool its own way', () => {
    expect(lengthTextLines(stats({ length: 12.345, unit: 'mm' }), 't')).toEqual(['12.3 mm']);
    expect(lengthTextLines(stats({ length: 1.2345, unit: 'cm' }), 't')).toEqual(['1.23 cm']);
    expect(lengthTextLines(stats({ length: 5, unit: '' }), 't')).toEqual(['5.0']);
    expect(lengthTextLines(stats({ length: 5, unit: 'mm' }, 'RV'), 't')).toEqual(['RV · 5.0 mm']);
    expect(lengthTextLines(stats({ length: NaN, unit: 'mm' }), 't')).toBeUndefined();
    expect(ctrTextLines(stats({ ctr: 0.5, ap: false }), 't')).toEqual(['CTR 0.50 (50%)']);
    expect(ctrTextLines(stats({ ctr: 0.5, ap: true }), 't')).toEqual(['CTR 0.50 (50%)', 'ภาพ AP: หัวใจดูใหญ่กว่าจริง']);
    expect(ctrTextLines(stats({}), 't')).toBeUndefined();
    expect(shapeTextLines(stats({ closed: true, length: 40, unit: 'mm', area: 100, areaUnit: 'mm²' }), 't')).toEqual([
      'Area 100 mm²',
      'Perimeter 40.0 mm',
    ]);
    expect(shapeTextLines(stats({ closed: false, length: 30, unit: 'mm' }), 't')).toEqual(['Length 30.0 mm']);
    expect(deviationTextLines(stats({ deviation: 4.567, unit: 'mm' }), 't')).toEqual(['Deviation 4.57 mm']);
    expect(probeTextLines(stats({ value: -12.34, modalityUnit: 'HU' }), 't')).toEqual(['-12.3 HU']);
    expect(probeTextLines(stats({ value: 812, modalityUnit: 'raw' }), 't')).toEqual(['pixel 812']);
    expect(probeTextLines(stats({ value: undefined }), 't')).toBeUndefined();
  });
});

describe('measurement geometry', () => {
  it.each([
    ['thorax first', [[0, 0, 0], [120, 0, 0], [30, 10, 0], [90, 10, 0]], 0.5],
    ['heart first', [[30, 10, 0], [90, 10, 0], [0, 0, 0], [120, 0, 0]], 0.5],
    ['heart slanted by 60 degrees counts half', [[0, 0, 0], [100, 0, 0], [0, 0, 0], [40 * Math.cos(Math.PI / 3), 40 * Math.sin(Math.PI / 3), 0]], 0.2],
    ['thorax of length 0', [[0, 0, 0], [0, 0, 0], [1, 1, 1], [1, 1, 1]], undefined],
  ])('CTR: %s', (_name, points, ratio) => {
    const r = cardiothoracicRatio(points as number[][]);
    if (ratio === undefined) expect(r).toBeUndefined();
    else expect(r).toBeCloseTo(ratio, 10);
  });

  it('CTR needs four points', () => expect(cardiothoracicRatio([[0, 0, 0], [1, 0, 0], [0, 1, 0]])).toBeUndefined());

  it.each([
    ['inside the segment', [5, 3, 0], 0.5, [5, 0, 0]],
    ['beyond the second point', [14, -2, 0], 1.4, [14, 0, 0]],
    ['before the first point', [-3, 7, 0], -0.3, [-3, 0, 0]],
  ])('foot of the perpendicular %s', (_name, p, t, foot) => {
    const r = footOfPerpendicular([0, 0, 0], [10, 0, 0], p as number[]);
    expect(r.t).toBeCloseTo(t as number, 10);
    expect(r.foot).toEqual(foot);
  });

  it('a degenerate reference line does not divide by zero', () => {
    expect(footOfPerpendicular([1, 1, 1], [1, 1, 1], [2, 1, 1])).toEqual({ t: 0, foot: [1, 1, 1] });
  });

  it.each([
    ['closed square of 10 × 10 mm', true, 1, 1, { length: 40, area: 100 }],
    ['the same points open', false, 1, 1, { length: 30 }],
    ['closed on pixels of 0.5 mm (scale 2 per mm)', true, 2, 2, { length: 20, area: 25 }],
    ['closed on pixels 0.5 mm wide and 1 mm high', true, 2, 1, { length: 30, area: 50 }],
  ])('shoelace and length: %s', (_name, closed, sx, sy, expected) => {
    const square: [number, number][] = [
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 10],
    ];
    expect(shapeMeasures(square, closed as boolean, sx as number, sy as number)).toEqual(expected);
  });
});

describe('stored records', () => {
  it.each([
    ['img:1', '1'],
    ['qmx:7?frame=3', '3'],
    ['qmx:7?x=1&frame=12', '12'],
  ])('frame key of %s is %s', (id, key) => expect(frameKey(id)).toBe(key));

  it.each([
    ['not JSON', '{oops'],
    ['another version', JSON.stringify({ v: 2, frames: { 1: { annotations: [] } } })],
    ['no frames', JSON.stringify({ v: 1 })],
    ['null', 'null'],
  ])('%s reads as empty', (_name, text) => expect(parseRecord(text)).toEqual({ v: 1, frames: {} }));

  it('keeps a frame only with annotations or a calibration, and no frames means no text', () => {
    const a = { toolName: 'Length', points: [[1, 2], [3, 4]] as [number, number][] };
    let r = withFrame(parseRecord(null), '3', (f) => ({ ...f, annotations: [a] }));
    expect(Object.keys(r.frames)).toEqual(['3']);
    r = withFrame(r, '3', (f) => ({ ...f, calibration: { row: 0.2, column: 0.2 } }));
    r = withFrame(r, '3', (f) => ({ ...f, annotations: [] }));
    expect(r.frames['3']).toEqual({ annotations: [], calibration: { row: 0.2, column: 0.2 } });
    r = withFrame(r, '3', ({ calibration: _, ...f }) => f);
    expect(recordText(r)).toBeNull();
    expect(parseRecord(recordText(withFrame(r, '1', () => ({ annotations: [a] }))))).toEqual({ v: 1, frames: { 1: { annotations: [a] } } });
  });
});

describe('image coordinates', () => {
  // An oblique plane with pixels 0.5 mm apart across (columns) and 2 mm down (rows).
  const s = Math.SQRT1_2;
  const plane = planeOf({
    imagePositionPatient: [10, -20, 30],
    rowCosines: [s, s, 0],
    columnCosines: [0, 0, -1],
    rowPixelSpacing: 2,
    columnPixelSpacing: 0.5,
  })!;

  it('puts the first pixel centre at (0.5, 0.5) and steps each axis by its own spacing', () => {
    expect(worldToImage(plane, [10, -20, 30])).toEqual([0.5, 0.5]);
    const oneRight = [10 + 0.5 * s, -20 + 0.5 * s, 30];
    const oneDown = [10, -20, 28];
    expect(worldToImage(plane, oneRight)![0]).toBeCloseTo(1.5, 10);
    expect(worldToImage(plane, oneDown)![1]).toBeCloseTo(1.5, 10);
  });

  it('round-trips points', () => {
    for (const p of [
      [3.25, 7.75],
      [0, 0],
      [511.5, 0.1],
    ] as [number, number][]) {
      const back = worldToImage(plane, imageToWorld(plane, p))!;
      expect(back[0]).toBeCloseTo(p[0], 9);
      expect(back[1]).toBeCloseTo(p[1], 9);
    }
  });

  it('has no plane without position or cosines, and no point from a non-finite world point', () => {
    expect(planeOf({ rowCosines: [1, 0, 0], columnCosines: [0, 1, 0] })).toBeUndefined();
    expect(worldToImage(plane, [NaN, 0, 0])).toBeUndefined();
  });
});

describe('calibration rules', () => {
  const dx = {
    SOPClassUID: '1.2.840.10008.5.1.4.1.1.1.1',
    PixelSpacing: [0.15, 0.15],
    ImagerPixelSpacing: [0.18, 0.18],
    DistanceSourceToDetector: 1800,
    DistanceSourceToPatient: 1500,
  };
  it.each([
    ['corrected DX', dx, { row: 0.15, column: 0.15 }],
    ['equal spacings keep the loader record', { ...dx, ImagerPixelSpacing: [0.15, 0.15] }, undefined],
    ['source-to-entrance when no source-to-patient', { ...dx, DistanceSourceToPatient: undefined, DistanceSourceToEntrance: 1000 }, { row: 0.15, column: 0.15 }],
    ['no distances but a magnification factor', { ...dx, DistanceSourceToPatient: 0, DistanceSourceToDetector: 0, EstimatedRadiographicMagnificationFactor: 1.2 }, { row: 0.15, column: 0.15 }],
    ['no distances and no factor', { ...dx, DistanceSourceToPatient: 0, DistanceSourceToDetector: 0 }, undefined],
    ['geometry calibrated', { ...dx, PixelSpacingCalibrationType: 'GEOMETRY' }, undefined],
    ['a CT', { ...dx, SOPClassUID: '1.2.840.10008.5.1.4.1.1.2' }, undefined],
    ['text values', { ...dx, PixelSpacing: '0.15\\0.14', ImagerPixelSpacing: '0.18\\0.18' }, { row: 0.15, column: 0.14 }],
  ])('magnification: %s', (_name, meta, expected) => expect(magnificationSpacing(meta)).toEqual(expected));

  it('scales the current spacing by real over measured, 1 where absent', () => {
    expect(calibratedBy({ row: 0.5, column: 0.4 }, 50, 25)).toEqual({ row: 0.25, column: 0.2 });
    expect(calibratedBy({}, 100, 25)).toEqual({ row: 0.25, column: 0.25 });
  });
});
