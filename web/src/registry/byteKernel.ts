// Whole-buffer checks in WebAssembly SIMD, sixteen bytes at a time: whether
// two ranges hold the same bytes, whether any 32-bit word of a range has a
// bit of a mask, and the clearing of the other bits. Registering a file runs them over its pixels (half a
// megabyte and more, on the page's one thread), where the script's word
// loops cost about ten times as much. The bytes pass through the module's
// own memory in pieces, copied in by the engine. Where the engine has no
// SIMD there is no kernel and callers keep to their loops.

import { moduleBytes, op, simd, ValType } from '../imaging/wasmModule';
import type { WasmFunction } from '../imaging/wasmModule';

/** Bytes per piece; the memory holds two pieces. */
const piece = 65536;
const v128And = 0x4e;
const v128AnyTrue = 0x53;

const { i32, v128 } = { i32: ValType.i32, v128: ValType.v128 };
const { get, set, tee } = op;
const s = op.simd;

/** `step` for each 16 bytes of [0, length), `at` their offset (length: a multiple of 16). */
function stepLoop(length: number, at: number, step: number[]): number[] {
  return [
    ...op.block,
    ...get(at), ...get(length), ...op.i32GeS, ...op.brIf(0),
    ...op.loop,
    ...step,
    ...get(at), ...op.i32(16), ...op.i32Add, ...tee(at), ...get(length), ...op.i32LtS, ...op.brIf(0),
    ...op.end,
    ...op.end,
  ];
}

/** The 16-byte values `load` gives over [0, length) or-ed into `acc`. */
function foldLoop(length: number, at: number, acc: number, load: number[]): number[] {
  return stepLoop(length, at, [...get(acc), ...load, ...s(simd.or), ...set(acc)]);
}

/** differ(length): 1 when bytes [0, length) differ from bytes [piece, piece + length). */
function differFunction(): WasmFunction {
  const [length, at, acc] = [0, 1, 2];
  const xored = [...get(at), ...op.simdMem(simd.load, 0), ...get(at), ...op.simdMem(simd.load, 0, piece), ...s(simd.xor)];
  return {
    name: 'differ',
    params: [i32],
    results: [i32],
    locals: [i32, v128],
    body: [...foldLoop(length, at, acc, xored), ...get(acc), ...s(v128AnyTrue)],
  };
}

/** anyBits(length, mask): 1 when a 32-bit word of [0, length) has a bit of mask. */
function anyBitsFunction(): WasmFunction {
  const [length, mask, at, acc] = [0, 1, 2, 3];
  return {
    name: 'anyBits',
    params: [i32, i32],
    results: [i32],
    locals: [i32, v128],
    body: [
      ...foldLoop(length, at, acc, [...get(at), ...op.simdMem(simd.load, 0)]),
      ...get(acc), ...get(mask), ...s(simd.i32x4Splat), ...s(v128And), ...s(v128AnyTrue),
    ],
  };
}

/** keep(length, mask): each 32-bit word of [0, length) and-ed with mask, in place. */
function keepFunction(): WasmFunction {
  const [length, mask, at, wide] = [0, 1, 2, 3];
  return {
    name: 'keep',
    params: [i32, i32],
    results: [],
    locals: [i32, v128],
    body: [
      ...get(mask), ...s(simd.i32x4Splat), ...set(wide),
      ...stepLoop(length, at, [...get(at), ...get(at), ...op.simdMem(simd.load, 0), ...get(wide), ...s(v128And), ...op.simdMem(simd.store, 0)]),
    ],
  };
}

interface Kernel {
  memory: Uint8Array;
  differ: (length: number) => number;
  anyBits: (length: number, mask: number) => number;
  keep: (length: number, mask: number) => void;
}

let kernel: Kernel | null | undefined;

function byteKernel(): Kernel | null {
  if (kernel !== undefined) return kernel;
  try {
    const module = new WebAssembly.Module(moduleBytes([differFunction(), anyBitsFunction(), keepFunction()], 2));
    const exports = new WebAssembly.Instance(module).exports as Record<string, unknown>;
    kernel = {
      memory: new Uint8Array((exports.memory as WebAssembly.Memory).buffer),
      differ: exports.differ as Kernel['differ'],
      anyBits: exports.anyBits as Kernel['anyBits'],
      keep: exports.keep as Kernel['keep'],
    };
  } catch {
    kernel = null;
  }
  return kernel;
}

/**
 * Runs `step` over the whole 16-byte steps of a view of `length` bytes, a
 * piece at a time (its offset and length); stops early when it returns true.
 * Gives the offset of the bytes left to the script: the last 0-15, or where
 * it stopped.
 */
function eachPiece(length: number, step: (at: number, size: number) => boolean | void): { end: number; stopped: boolean } {
  const whole = length & ~15;
  for (let at = 0; at < whole; at += piece) {
    if (step(at, Math.min(piece, whole - at))) return { end: at, stopped: true };
  }
  return { end: whole, stopped: false };
}

/**
 * Whether both views hold the same bytes; undefined where there is no
 * kernel. The views must be of one length.
 */
export function sameBytesWide(a: Uint8Array, b: Uint8Array): boolean | undefined {
  const k = byteKernel();
  if (!k) return undefined;
  const { end, stopped } = eachPiece(a.length, (at, size) => {
    k.memory.set(a.subarray(at, at + size), 0);
    k.memory.set(b.subarray(at, at + size), piece);
    return k.differ(size) !== 0;
  });
  if (stopped) return false;
  for (let at = end; at < a.length; at++) if (a[at] !== b[at]) return false;
  return true;
}

/**
 * Whether a little-endian 32-bit word of the view has a bit of `mask`, the
 * words counted from the view's start; a last 1-3 bytes are read as a word
 * padded with zeros. Undefined where there is no kernel.
 */
export function anyBitsWide(bytes: Uint8Array, mask: number): boolean | undefined {
  const k = byteKernel();
  if (!k) return undefined;
  const { end, stopped } = eachPiece(bytes.length, (at, size) => {
    k.memory.set(bytes.subarray(at, at + size), 0);
    return k.anyBits(size, mask) !== 0;
  });
  if (stopped) return true;
  for (let at = end; at < bytes.length; at++) if (bytes[at] & (mask >>> (8 * (at & 3)))) return true;
  return false;
}

/**
 * Clears every bit outside `mask` of each little-endian 32-bit word of the
 * view, in place (a last 1-3 bytes as a word padded with zeros); false, and
 * nothing changed, where there is no kernel.
 */
export function keepBitsWide(bytes: Uint8Array, mask: number): boolean {
  const k = byteKernel();
  if (!k) return false;
  const { end } = eachPiece(bytes.length, (at, size) => {
    k.memory.set(bytes.subarray(at, at + size), 0);
    k.keep(size, mask);
    bytes.set(k.memory.subarray(0, size), at);
  });
  for (let at = end; at < bytes.length; at++) bytes[at] &= mask >>> (8 * (at & 3));
  return true;
}
