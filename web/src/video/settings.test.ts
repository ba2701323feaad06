import { describe, expect, it } from 'vitest';
import { bitRate, frameDuration, frameSize, frameTimestamp, isKeyFrame } from './settings';
import { rateOf } from './frameRate';

describe('video settings', () => {
  it.each([
    [512, 512, 512, 512],
    [2000, 1000, 1920, 960],
    [1001, 601, 1000, 600],
    [1080, 1920, 1080, 1920],
    [3840, 2160, 1920, 1080],
  ])('%i × %i is recorded at %i × %i', (w, h, ow, oh) => expect(frameSize(w, h)).toEqual({ width: ow, height: oh }));

  it.each([
    [512, 512, 15, 2_000_000],
    [1920, 1080, 30, 7_464_960],
    [3840, 2160, 60, 16_000_000],
  ])('%i × %i at %i fps: %i bit/s', (w, h, fps, rate) => expect(bitRate(w, h, fps)).toBe(rate));

  it.each([
    [15, [0, 30, 60], [1, 29, 31]],
    [1, [0, 2, 4], [1, 3]],
    [30, [0, 60], [30, 59]],
  ])('at %i fps key frames are %j, not %j', (fps, keys, others) => {
    for (const k of keys) expect(isKeyFrame(k, fps)).toBe(true);
    for (const k of others) expect(isKeyFrame(k, fps)).toBe(false);
  });

  it('stamps frame 3 at 30 fps at 100,000 µs for 33,333 µs', () => {
    expect(frameTimestamp(3, 30)).toBe(100_000);
    expect(frameDuration(30)).toBe(33_333);
  });

  it.each([
    [{ RecommendedDisplayFrameRate: 25 }, 25],
    [{ FrameTime: 33.3 }, 30],
    [{ CineRate: 120 }, 60],
    [{ CineRate: 0.5 }, 1],
    [{ CineRate: 0, FrameTime: 100 }, 10],
    [{}, 15],
  ])('the series rate of %j is %i', (metadata, fps) => expect(rateOf(metadata)).toBe(fps));
});
