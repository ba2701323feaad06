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

const make = (className: string) => (module: CodecModule) => new (module[className] as new () => WasmDecoder)();

function decoderOf(codec: Codec): Decoder {
  return (encoded, frame) => decodeWithFreshDecoder(codec, encoded, frame);
}

type SubResolution = WasmDecoder & { decodeSubResolution(level: number): void };

export const decodeJpeg2000 = decoderOf({
  name: 'JPEG 2000',
  load: codecLoader(openJpeg, new URL('@cornerstonejs/codec-openjpeg/decodewasm', import.meta.url)),
  make: make('J2KDecoder'),
});

export const decodeHtj2k = decoderOf({
  name: 'HTJ2K',
  load: codecLoader(openJph, new URL('@cornerstonejs/codec-openjph/wasm', import.meta.url)),
  make: make('HTJ2KDecoder'),
  run: (decoder, frame) => (decoder as SubResolution).decodeSubResolution(frame.decodeLevel ?? 0),
});

export const decodeJpegLs = decoderOf({
  name: 'JPEG-LS',
  load: codecLoader(charLs, new URL('@cornerstonejs/codec-charls/decodewasm', import.meta.url)),
  make: make('JpegLSDecoder'),
});

/** 8-bit JPEG baseline and extended; colour streams carry their colour decision already (see jpegColour). */
export const decodeJpegBaseline = decoderOf({
  name: 'JPEG',
  load: codecLoader(libjpegTurbo, new URL('@cornerstonejs/codec-libjpeg-turbo-8bit/decodewasm', import.meta.url)),
  make: make('JPEGDecoder'),
});

export const decodeJpegXl = decoderOf({
  name: 'JPEG XL',
  load: codecLoader(libJxl, new URL('@cornerstonejs/codec-libjxl/decodewasm', import.meta.url)),
  make: make('JpegXLDecoder'),
});
