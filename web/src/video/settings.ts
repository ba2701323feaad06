// The fixed settings of the page's H.264 videos: size, bit rate, key frames
// and time stamps.

export const encoderCodec = 'avc1.640033';
export const longestSide = 1920;
export const queueLimit = 8;
export const queueWaitStepMs = 10;
export const stallLimitMs = 15_000;
export const flushLimitMs = 30_000;

/** The frame size: scaled so the longest side is at most 1920, each side rounded down to even. */
export function frameSize(width: number, height: number): { width: number; height: number } {
  const s = Math.min(1, longestSide / Math.max(width, height));
  const even = (n: number) => Math.max(2, Math.floor((n * s) / 2) * 2);
  return { width: even(width), height: even(height) };
}

/** Bits per second: 0.12 bit per pixel and frame, 2 to 16 Mbit/s. */
export function bitRate(width: number, height: number, fps: number): number {
  return Math.min(16_000_000, Math.max(2_000_000, Math.round(width * height * fps * 0.12)));
}

/** A key frame every 2 s. */
export const isKeyFrame = (k: number, fps: number) => k % Math.max(1, Math.round(fps * 2)) === 0;

export const frameTimestamp = (k: number, fps: number) => Math.round((k * 1_000_000) / fps);
export const frameDuration = (fps: number) => Math.round(1_000_000 / fps);
