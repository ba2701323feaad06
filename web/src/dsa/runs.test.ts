import { afterEach, describe, expect, it } from 'vitest';
import { metaData } from '@cornerstonejs/core';
import { clearDsaRuns, dsaRunOf, endDsaRun, settleDsaWindow, startDsaRun, updateDsaRun } from './index';
import { windowFrames } from './runs';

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

  it.each([
    ['on the mask, the first frame', 40, 0, 0, [39]],
    ['on a later frame', 40, 0, 12, [12, 39]],
    ['on the last frame', 40, 0, 39, [39]],
    ['with the mask last', 40, 39, 39, [0]],
    ['with the mask in the second half', 40, 25, 30, [30, 0]],
    ['with two frames', 2, 0, 0, [1]],
  ])('take their window from the frame on screen and the one farthest from the mask: %s', (_name, count, mask, shown, expected) => {
    expect(windowFrames(count, mask, shown)).toEqual(expected);
  });

  it('open at the window of their subtracted frames, not the mask frame’s W 2, and settle again after a change', async () => {
    // 4 × 4 frames of 100; contrast lowers a vessel of 2 pixels by 90 in the last frame, by 30 in the second.
    const pixels: Record<string, number[]> = {};
    frames.forEach((id, k) => (pixels[id] = Array.from({ length: 16 }, (_, i) => (i === 5 || i === 6 ? 100 - [0, 30, 0, 0, 0, 90][k] : 100))));
    const frame = (id: string) => ({ getPixelData: () => pixels[id], columns: 4, rows: 4 });
    const load = async (id: string, run: { mask: string }) => [frame(id), frame(run.mask)] as never;
    const [first] = startDsaRun(frames, frames[0]);
    await settleDsaWindow(frames, 0, load);
    expect(dsaRunOf(frames[0])?.width).toBeCloseTo(1.6 * 90);
    expect(metaData.get('voiLutModule', first)).toEqual({ windowCenter: [0], windowWidth: [expect.closeTo(144)] });
    updateDsaRun(frames, { mask: frames[5], dx: 0, dy: 0 });
    expect(dsaRunOf(frames[0])?.width).toBeUndefined();
    await settleDsaWindow(frames, 5, load);
    expect(dsaRunOf(frames[0])?.width).toBeCloseTo(1.6 * 90);
  });
});
