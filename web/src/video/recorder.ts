// Records a video from a canvas: each frame is prepared by the caller,
// drawn onto a frame canvas of the output size, encoded as H.264 by the
// web platform and put into an MP4 in memory with the index at the front,
// by a worker. The file's bytes are handed on as they are: a blob of a long
// video took the page half a second to make and as long to read back.

import { Mp4Writer } from './mp4Writer';
import { videoSupported, noVideoMessage } from './support';
import {
  bitRate,
  encoderCodec,
  flushLimitMs,
  frameDuration,
  frameSize,
  frameTimestamp,
  isKeyFrame,
  queueLimit,
  queueWaitStepMs,
  stallLimitMs,
} from './settings';

/** Raised when the caller's cancel check answers true: every caller ends silently. */
export class VideoCancelled extends Error {
  constructor() {
    super('cancelled');
    this.name = 'VideoCancelled';
  }
}

export const encodeFailedText = 'เครื่องนี้เข้ารหัสวิดีโอไม่ได้';

export interface RecordOptions {
  source: HTMLCanvasElement;
  frames: number;
  fps: number;
  prepare(k: number): Promise<void>;
  progress(done: number, total: number): void;
  cancelled(): boolean;
  drawOver?(context: CanvasRenderingContext2D, width: number, height: number): void;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The MP4 file's bytes. */
export async function recordVideo(o: RecordOptions): Promise<Uint8Array> {
  if (!videoSupported()) throw new Error(noVideoMessage());
  const { width, height } = frameSize(o.source.width, o.source.height);
  const writer = new Mp4Writer(width, height, o.fps);
  let failure: unknown;
  const encoder = new VideoEncoder({
    output: (chunk, meta) => writer.add(chunk, meta),
    error: (error) => {
      failure ??= error;
    },
  });
  try {
    encoder.configure({ codec: encoderCodec, width, height, framerate: o.fps, bitrate: bitRate(width, height, o.fps) });
    const frameCanvas = document.createElement('canvas');
    frameCanvas.width = width;
    frameCanvas.height = height;
    const context = frameCanvas.getContext('2d');
    if (!context) throw new Error(encodeFailedText);
    for (let k = 0; k < o.frames; k++) {
      if (o.cancelled()) throw new VideoCancelled();
      if (failure) throw failure;
      await o.prepare(k);
      context.fillStyle = '#000';
      context.fillRect(0, 0, width, height);
      context.drawImage(o.source, 0, 0, width, height);
      o.drawOver?.(context, width, height);
      const frame = new VideoFrame(frameCanvas, { timestamp: frameTimestamp(k, o.fps), duration: frameDuration(o.fps) });
      try {
        encoder.encode(frame, { keyFrame: isKeyFrame(k, o.fps) });
      } finally {
        frame.close();
      }
      o.progress(k + 1, o.frames);
      const began = Date.now();
      while (encoder.encodeQueueSize > queueLimit) {
        if (failure) throw failure;
        if (Date.now() - began > stallLimitMs) throw new Error(encodeFailedText);
        await pause(queueWaitStepMs);
      }
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(encodeFailedText)), flushLimitMs);
    });
    try {
      await Promise.race([encoder.flush(), limit]);
    } finally {
      clearTimeout(timer);
    }
    if (failure) throw failure;
    return await writer.finish();
  } finally {
    if (encoder.state !== 'closed') encoder.close();
    writer.close();
  }
}
