// The MP4 of a recording, written by a worker: each encoded frame is handed
// over as it comes out of the encoder (its bytes, kind, times and the
// decoder's description, as the writer would read them from the frame), and
// the finished file comes back as bytes.

import type { FromMuxer, ToMuxer } from './mux.worker';

/** The encoder's metadata as plain data (a colour space object does not cross to a worker). */
function plainMeta(meta: EncodedVideoChunkMetadata | undefined): EncodedVideoChunkMetadata | undefined {
  const config = meta?.decoderConfig;
  if (!meta || !config) return meta;
  const space = config.colorSpace;
  const colorSpace = space && { primaries: space.primaries, transfer: space.transfer, matrix: space.matrix, fullRange: space.fullRange };
  return { ...meta, decoderConfig: { ...config, ...(colorSpace ? { colorSpace } : {}) } };
}

export class Mp4Writer {
  private worker = new Worker(new URL('./mux.worker.ts', import.meta.url), { type: 'module' });
  private answer: Promise<FromMuxer>;

  constructor(width: number, height: number, fps: number) {
    this.answer = new Promise((resolve) => {
      this.worker.onmessage = (event: MessageEvent<FromMuxer>) => resolve(event.data);
      this.worker.onerror = (event) => resolve({ type: 'failed', message: event.message || 'the MP4 writer failed' });
    });
    this.post({ type: 'start', width, height, fps });
  }

  private post(message: ToMuxer, transfer: Transferable[] = []): void {
    this.worker.postMessage(message, transfer);
  }

  add(chunk: EncodedVideoChunk, meta?: EncodedVideoChunkMetadata): void {
    const data = new Uint8Array(chunk.byteLength);
    chunk.copyTo(data);
    this.post({ type: 'frame', data, key: chunk.type === 'key', timestamp: chunk.timestamp, duration: chunk.duration as number, meta: plainMeta(meta) }, [data.buffer]);
  }

  /** The finished file (a failure of the writer on the way is thrown here). */
  async finish(): Promise<Uint8Array> {
    this.post({ type: 'finish' });
    const answer = await this.answer;
    if (answer.type === 'failed') throw new Error(answer.message);
    return new Uint8Array(answer.file);
  }

  close(): void {
    this.worker.terminate();
  }
}
