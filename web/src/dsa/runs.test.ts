import { afterEach, describe, expect, it } from 'vitest';
import { metaData } from '@cornerstonejs/core';
import { clearDsaRuns, dsaRunOf, endDsaRun, startDsaRun, updateDsaRun } from './index';

const frames = [1, 2, 3, 4, 5, 6].map((k) => `qmx:9?frame=${k}`);

afterEach(() => clearDsaRuns());

describe('subtraction runs', () => {
  it('start with the first frame as mask and no shift; a new mask resets the shift', () => {
    const ids = startDsaRun(frames, frames[0]);
    expect(ids[4]).toBe('dsa:qmx%3A9%3Fframe%3D5');
    expect(dsaRunOf(frames[3])).toEqual({ mask: frames[0], dx: 0, dy: 0 });
    updateDsaRun(frames, { dx: 2, dy: -1 });
    updateDsaRun(frames, { mask: frames[4], dx: 0, dy: 0 });
    expect(dsaRunOf(frames[0])).toEqual({ mask: frames[4], dx: 0, dy: 0 });
    endDsaRun(frames);
    expect(dsaRunOf(frames[0])).toBeUndefined();
  });

  it('give a subtraction id the window 400 before an image is computed, no rescale, and the frame’s own metadata', () => {
    const [id] = startDsaRun(frames, frames[0]);
    const frameModule = (type: string, imageId: string) => (type === 'generalSeriesModule' && imageId === frames[0] ? { modality: 'XA' } : undefined);
    metaData.addProvider(frameModule as never, 100);
    expect(metaData.get('voiLutModule', id)).toEqual({ windowCenter: [0], windowWidth: [400] });
    expect(metaData.get('modalityLutModule', id)).toEqual({ rescaleSlope: 1, rescaleIntercept: 0 });
    expect(metaData.get('generalSeriesModule', id)).toEqual({ modality: 'XA' });
    metaData.removeProvider(frameModule as never);
  });
});
