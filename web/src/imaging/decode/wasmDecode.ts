// One frame through a WebAssembly codec (OpenJPEG, OpenJPH, CharLS,
// libjpeg-turbo, libjxl), with a decoder made for this frame alone and
// deleted after it. A decoder kept from frame to frame keeps its last
// picture: when a later codestream fails to decode, some codecs report no
// error and hand that picture back, so another file's image (another
// patient's) would be shown. A fresh decoder has nothing to hand back: a
// failure gives no values and says so, with the codec's own error text.

import { decodeFailure, reasons } from './decodeFailure';
import type { FrameHeader, Samples } from './pixelFrame';
import { fromBytes } from './pixelFrame';

export interface CodecFrameInfo {
  width: number;
  height: number;
  bitsPerSample: number;
  componentCount: number;
  isSigned: boolean;
}

export interface WasmDecoder {
  getEncodedBuffer(length: number): Uint8Array;
  decode(): void;
  getFrameInfo(): CodecFrameInfo;
  getDecodedBuffer(): Uint8Array;
  delete(): void;
}

export interface CodecModule {
  getExceptionMessage?(pointer: number): string | string[];
  [decoderClass: string]: unknown;
}

type Factory = (options: Record<string, unknown>) => Promise<CodecModule>;

export interface Codec {
  /** Named in failure texts ("JPEG 2000"). */
  name: string;
  /** The codec's module and the lines it printed during the current decode. */
  load(): Promise<{ module: CodecModule; printed: string[] }>;
  /** A new decoder of the codec. */
  make(module: CodecModule): WasmDecoder;
  /** Runs the decode (default: `decode()`). */
  run?(decoder: WasmDecoder, frame: FrameHeader & { decodeLevel?: number }): void;
}

/** Loads a codec's module once per worker, catching what it prints instead of writing it to the console. */
export function codecLoader(factory: Factory, wasmUrl: URL | string): Codec['load'] {
  const printed: string[] = [];
  let module: Promise<CodecModule> | undefined;
  return async () => {
    module ??= factory({
      locateFile: (file: string) => (file.endsWith('.wasm') ? String(wasmUrl) : file),
      print: (line: string) => printed.push(line),
      printErr: (line: string) => printed.push(line),
    });
    const loaded = await module;
    printed.length = 0;
    return { module: loaded, printed };
  };
}

/** The codec's own words for a failure: its exception text, else the last error line it printed. */
function codecText(module: CodecModule, thrown: unknown, printed: string[]): string {
  if (typeof thrown === 'number' && module.getExceptionMessage) {
    const message = module.getExceptionMessage(thrown);
    return Array.isArray(message) ? message.filter(Boolean).join(': ') : String(message);
  }
  if (thrown instanceof Error) return thrown.message;
  if (thrown !== undefined) return String(thrown);
  const errors = printed.filter((line) => line.includes('[ERROR]')).map((line) => line.replace('[ERROR]', '').trim());
  return errors.at(-1) ?? 'no picture decoded';
}

export interface CodecOutput {
  pixelData: Samples;
  rows: number;
  columns: number;
}

/** Decodes one frame with a fresh decoder; the values keep the codestream's size for the worker's checks. */
export async function decodeWithFreshDecoder<F extends FrameHeader & { decodeLevel?: number }>(
  codec: Codec,
  encoded: Uint8Array,
  frame: F,
): Promise<F & CodecOutput> {
  const { module, printed } = await codec.load();
  const decoder = codec.make(module);
  try {
    decoder.getEncodedBuffer(encoded.length).set(encoded);
    let thrown: unknown;
    try {
      if (codec.run) codec.run(decoder, frame);
      else decoder.decode();
    } catch (error) {
      thrown = error ?? 'error';
    }
    const info = thrown === undefined ? decoder.getFrameInfo() : undefined;
    const decoded = info ? decoder.getDecodedBuffer() : undefined;
    if (!info || !decoded || decoded.length === 0 || !(info.width > 0 && info.height > 0)) {
      throw decodeFailure(reasons.damaged, `${codec.name}: ${codecText(module, thrown, printed)}`);
    }
    if (info.componentCount !== frame.samplesPerPixel) {
      throw decodeFailure(reasons.damaged, `${codec.name}: ${info.componentCount} components, the header says ${frame.samplesPerPixel}`);
    }
    const bytes = decoded.slice();
    const wide = info.bitsPerSample > 8;
    const Type = wide ? (info.isSigned ? Int16Array : Uint16Array) : info.isSigned ? Int8Array : Uint8Array;
    return { ...frame, pixelData: fromBytes(bytes, Type), rows: info.height, columns: info.width };
  } finally {
    decoder.delete();
  }
}
