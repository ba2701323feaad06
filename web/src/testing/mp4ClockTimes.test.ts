import { describe, expect, it } from 'vitest';
import { ArrayBufferTarget, Muxer } from 'mp4-muxer';
import { withoutClockTimes } from './mp4ClockTimes';

/** A one-frame MP4 written with the wall clock at `seconds`. */
function mp4At(seconds: number, frame = new Uint8Array([0, 0, 0, 2, 9, 16])): Uint8Array {
  const realNow = Date.now;
  Date.now = () => seconds * 1000;
  try {
    const muxer = new Muxer({ target: new ArrayBufferTarget(), video: { codec: 'avc', width: 16, height: 16 }, fastStart: 'in-memory' });
    const description = new Uint8Array([1, 66, 0, 30, 255, 225, 0, 0, 1, 0, 0]);
    muxer.addVideoChunkRaw(frame, 'key', 0, 66_666, { decoderConfig: { codec: 'avc1.42001e', description } });
    muxer.finalize();
    return new Uint8Array(muxer.target.buffer);
  } finally {
    Date.now = realNow;
  }
}

describe('MP4 clock times', () => {
  it('makes files written a second apart equal, and only those', () => {
    const early = mp4At(1_700_000_000);
    const late = mp4At(1_700_000_001);
    expect(early).not.toEqual(late);
    expect(withoutClockTimes(early)).toEqual(withoutClockTimes(late));
    // different frames still differ
    expect(withoutClockTimes(mp4At(1_700_000_000, new Uint8Array([0, 0, 0, 2, 9, 17])))).not.toEqual(withoutClockTimes(early));
  });
});
