// The WebAssembly codecs of the decode worker, each decoding with a fresh
// decoder per frame (see wasmDecode). The build puts these in place of the
// imaging library's own decoders of the same syntaxes; each keeps the
// library's decoder interface: (encoded frame, frame header) → frame.

import openJpeg from '@cornerstonejs/codec-openjpeg/decodewasmjs';
import openJph from '@cornerstonejs/codec-openjph/wasmjs';
import charLs from '@cornerstonejs/codec-charls/decodewasmjs';
import libjpegTurbo from '@cornerstonejs/codec-libjpeg-turbo-8bit/decodewasmjs';
import libJxl from '@cornerstonejs/codec-libjxl/decodewasmjs';
import type { FrameHeader } from './pixelFrame';
import { codecLoader, decodeWithFreshDecoder } from './wasmDecode';
import type { Codec, CodecModule, WasmDecoder } from './wasmDecode';

type Decoder = <F extends FrameHeader>(encoded: Uint8Array, frame: F) => ReturnType<typeof decodeWithFreshDecoder<F>>;

type SubResolution = WasmDecoder & { decodeSubResolution(level: number): void };

/** The decoder of a codec: its name in failure texts, its module, its WebAssembly file and its decoder class. */
function decoderOf(name: string, factory: Parameters<typeof codecLoader>[0], wasm: URL, className: string, run?: Codec['run']): Decoder {
  const codec: Codec = {
    name,
    load: codecLoader(factory, wasm),
    make: (module: CodecModule) => new (module[className] as new () => WasmDecoder)(),
    run,
  };
  return (encoded, frame) => decodeWithFreshDecoder(codec, encoded, frame);
}

export const decodeJpeg2000 = decoderOf('JPEG 2000', openJpeg, new URL('@cornerstonejs/codec-openjpeg/decodewasm', import.meta.url), 'J2KDecoder');

export const decodeHtj2k = decoderOf('HTJ2K', openJph, new URL('@cornerstonejs/codec-openjph/wasm', import.meta.url), 'HTJ2KDecoder', (decoder, frame) =>
  (decoder as SubResolution).decodeSubResolution(frame.decodeLevel ?? 0),
);

export const decodeJpegLs = decoderOf('JPEG-LS', charLs, new URL('@cornerstonejs/codec-charls/decodewasm', import.meta.url), 'JpegLSDecoder');

/** 8-bit JPEG baseline and extended; colour streams carry their colour decision already (see jpegColour). */
export const decodeJpegBaseline = decoderOf('JPEG', libjpegTurbo, new URL('@cornerstonejs/codec-libjpeg-turbo-8bit/decodewasm', import.meta.url), 'JPEGDecoder');

export const decodeJpegXl = decoderOf('JPEG XL', libJxl, new URL('@cornerstonejs/codec-libjxl/decodewasm', import.meta.url), 'JpegXLDecoder');
