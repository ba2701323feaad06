// Puts one video's encoded frames into an MP4 with the index at the front,
// away from the page's main thread: writing the file at the end copies
// every frame once more (a quarter of a second and more for a long video).

import { ArrayBufferTarget, Muxer } from 'mp4-muxer';

export type ToMuxer =
  | { type: 'start'; width: number; height: number; fps: number }
  | { type: 'frame'; data: Uint8Array; key: boolean; timestamp: number; duration: number; meta?: EncodedVideoChunkMetadata }
  | { type: 'finish' };

export type FromMuxer = { type: 'done'; file: ArrayBuffer } | { type: 'failed'; message: string };

let muxer: Muxer<ArrayBufferTarget> | undefined;

self.onmessage = (event: MessageEvent<ToMuxer>) => {
  const m = event.data;
  try {
    if (m.type === 'start') {
      muxer = new Muxer({ target: new ArrayBufferTarget(), video: { codec: 'avc', width: m.width, height: m.height, frameRate: m.fps }, fastStart: 'in-memory' });
    } else if (!muxer) {
      throw new Error('the MP4 writer was not started');
    } else if (m.type === 'frame') {
      muxer.addVideoChunkRaw(m.data, m.key ? 'key' : 'delta', m.timestamp, m.duration, m.meta);
    } else {
      muxer.finalize();
      const file = muxer.target.buffer;
      muxer = undefined;
      self.postMessage({ type: 'done', file } satisfies FromMuxer, { transfer: [file] });
    }
  } catch (error) {
    self.postMessage({ type: 'failed', message: error instanceof Error ? error.message : String(error) } satisfies FromMuxer);
  }
};
