// The common case of the canvas drawing in WebAssembly: a grey image under a
// linear window, which is nearly every frame of a scrolled stack. It
// computes what the script's loops compute (cpuDrawing's `sampleInto`),
// with the same operations in the same order on the same number types, so
// the pixels are the same to the bit: each image line is sampled at the
// canvas columns (two values and a weight, in 64-bit floats, kept as 32-bit
// floats), then four canvas pixels at a time are blended from the lines
// above and below, windowed, clamped, truncated to a grey level and
// compared with what the canvas holds. Each viewport has a kernel of its
// own whose memory holds the viewport's kept pixels (the image data put on
// its canvas), the image's values and the sampled lines. Where the engine
// has no SIMD, there is no kernel and the script draws.

import { moduleBytes, op, simd, ValType } from './wasmModule';
import type { WasmFunction } from './wasmModule';
import type { GreyWindow } from './greyCurve';
import type { AxisMapping } from './sampling';

/** A rectangle of canvas pixels: columns x0..x1−1, rows y0..y1−1. */
export interface Rect {
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

type Values = Int8Array | Uint8Array | Uint8ClampedArray | Int16Array | Uint16Array | Int32Array | Uint32Array | Float32Array | Float64Array;

/** How each kind of stored value is read: its array, load instruction and alignment, and conversion to a 64-bit float. */
const valueKinds: Array<[type: { new (length: number): Values }, load: number, align: number, convert: number[]]> = [
  [Int8Array, op.i32Load8s, 0, op.f64ConvertI32S],
  [Uint8Array, op.i32Load8u, 0, op.f64ConvertI32S],
  [Uint8ClampedArray, op.i32Load8u, 0, op.f64ConvertI32S],
  [Int16Array, op.i32Load16s, 1, op.f64ConvertI32S],
  [Uint16Array, op.i32Load16u, 1, op.f64ConvertI32S],
  [Int32Array, op.i32Load, 2, op.f64ConvertI32S],
  [Uint32Array, op.i32Load, 2, op.f64ConvertI32U],
  [Float32Array, op.f32Load, 2, op.f64PromoteF32],
  [Float64Array, op.f64Load, 3, []],
];

const { i32, f64, v128 } = { i32: ValType.i32, f64: ValType.f64, v128: ValType.v128 };
const { get, set, tee } = op;

/**
 * One image line sampled at canvas columns: into[x] = a + (b − a)·w, a and
 * b the values at byte offsets near[x] and far[x] from the line's start.
 * Arguments: line start, near, far, weights, into, first and end column (×4).
 */
function sampleLineFunction(index: number, load: number, align: number, convert: number[]): WasmFunction {
  const [src, near, far, weight, into, at, end, a] = [0, 1, 2, 3, 4, 5, 6, 7];
  const value = (offsets: number) => [...get(src), ...get(offsets), ...get(at), ...op.i32Add, ...op.mem(op.i32Load, 2), ...op.i32Add, ...op.mem(load, align), ...convert];
  return {
    name: `line${index}`,
    params: [i32, i32, i32, i32, i32, i32, i32],
    results: [],
    locals: [f64],
    body: [
      ...op.block,
      ...get(at), ...get(end), ...op.i32GeS, ...op.brIf(0),
      ...op.loop,
      ...value(near), ...set(a),
      ...get(into), ...get(at), ...op.i32Add,
      ...get(a), ...value(far), ...get(a), ...op.f64Sub,
      ...get(weight), ...get(at), ...op.i32Add, ...op.mem(op.f32Load, 2), ...op.f64PromoteF32,
      ...op.f64Mul, ...op.f64Add, ...op.f32DemoteF64,
      ...op.mem(op.f32Store, 2),
      ...get(at), ...op.i32(4), ...op.i32Add, ...tee(at), ...get(end), ...op.i32LtS, ...op.brIf(0),
      ...op.end,
      ...op.end,
    ],
  };
}

/**
 * One canvas row: ((above·(1 − f) + below·f)·scale + offset) clamped to
 * 0..255.5, truncated, xor flip, as an opaque grey word, written where it
 * differs. Arguments: row start, above, below, f, scale, offset, flip, first
 * and end column (×4, at least 16 bytes apart). Gives the first column
 * changed or −1, and leaves the last one at byte 0.
 */
function putRowFunction(): WasmFunction {
  const [row, above, below, f, scale, offset, flip, at, end] = [0, 1, 2, 3, 4, 5, 6, 7, 8];
  const [G, F, S, O, Z, M, FLIP, MUL, ALPHA, V, first, last, changed, tail] = [9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22];
  const s = op.simd;
  const splat64 = (value: number[], local: number) => [...value, ...s(simd.f64x2Splat), ...set(local)];
  const splat32 = (value: number[], local: number) => [...value, ...s(simd.i32x4Splat), ...set(local)];
  // two pixels from byte `shift` on: their levels in the two low lanes
  const half = (shift: number) => [
    ...get(Z),
    ...get(above), ...get(at), ...op.i32Add, ...op.simdMem(simd.load64Zero, 0, shift), ...s(simd.f64x2PromoteLowF32x4), ...get(G), ...s(simd.f64x2Mul),
    ...get(below), ...get(at), ...op.i32Add, ...op.simdMem(simd.load64Zero, 0, shift), ...s(simd.f64x2PromoteLowF32x4), ...get(F), ...s(simd.f64x2Mul),
    ...s(simd.f64x2Add), ...get(S), ...s(simd.f64x2Mul), ...get(O), ...s(simd.f64x2Add),
    ...s(simd.f64x2Pmax), ...get(M), ...s(simd.f64x2Pmin),
    ...s(simd.i32x4TruncSatF64x2SZero),
  ];
  const pixel = (lanes: number[]) => [...get(row), ...get(at), ...op.i32Add, ...lanes];
  const group = [
    ...half(0), ...half(8),
    ...s(simd.shuffle), 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23,
    ...get(FLIP), ...s(simd.xor), ...get(MUL), ...s(simd.i32x4Mul), ...get(ALPHA), ...s(simd.or), ...set(V),
    ...get(V), ...pixel(op.simdMem(simd.load, 0)), ...s(simd.i32x4Ne), ...s(simd.i32x4Bitmask), ...tee(changed),
    ...op.if,
    ...pixel(get(V)), ...op.simdMem(simd.store, 0),
    ...get(first), ...op.i32(0), ...op.i32LtS,
    ...op.if, ...get(at), ...op.i32(2), ...op.i32ShrS, ...get(changed), ...op.i32Ctz, ...op.i32Add, ...set(first), ...op.end,
    ...get(at), ...op.i32(2), ...op.i32ShrS, ...op.i32(31), ...op.i32Add, ...get(changed), ...op.i32Clz, ...op.i32Sub, ...set(last),
    ...op.end,
  ];
  return {
    name: 'row',
    params: [i32, i32, i32, f64, f64, f64, i32, i32, i32],
    results: [i32],
    locals: [v128, v128, v128, v128, v128, v128, v128, v128, v128, v128, i32, i32, i32, i32],
    body: [
      ...splat64([...op.f64(1), ...get(f), ...op.f64Sub], G),
      ...splat64(get(f), F),
      ...splat64(get(scale), S),
      ...splat64(get(offset), O),
      ...splat64(op.f64(0), Z),
      ...splat64(op.f64(255.5), M),
      ...splat32(get(flip), FLIP),
      ...splat32(op.i32(0x010101), MUL),
      ...splat32(op.i32(-0x1000000), ALPHA),
      ...op.i32(-1), ...set(first),
      ...op.i32(-1), ...set(last),
      ...op.block,
      ...op.loop,
      // the last four pixels of a row whose length is no multiple of four overlap the group before
      ...get(at), ...op.i32(16), ...op.i32Add, ...get(end), ...op.i32GtS,
      ...op.if,
      ...get(at), ...get(end), ...op.i32GeS, ...op.brIf(2),
      ...get(end), ...op.i32(16), ...op.i32Sub, ...set(at),
      ...op.i32(1), ...set(tail),
      ...op.end,
      ...group,
      ...get(tail), ...op.brIf(1),
      ...get(at), ...op.i32(16), ...op.i32Add, ...set(at),
      ...op.br(0),
      ...op.end,
      ...op.end,
      ...op.i32(0), ...get(last), ...op.mem(op.i32Store, 2),
      ...get(first),
    ],
  };
}

const pageBytes = 65536;
let compiled: WebAssembly.Module | null | undefined;

/** The compiled kernel, or null where the engine cannot run it. */
function kernelModule(): WebAssembly.Module | null {
  if (compiled === undefined) {
    try {
      const functions = [putRowFunction(), ...valueKinds.map(([, load, align, convert], i) => sampleLineFunction(i, load, align, convert))];
      compiled = new WebAssembly.Module(moduleBytes(functions, 1));
    } catch {
      compiled = null;
    }
  }
  return compiled;
}

type LineFunction = (src: number, near: number, far: number, weight: number, into: number, at: number, end: number) => void;
type RowFunction = (row: number, above: number, below: number, f: number, scale: number, offset: number, flip: number, at: number, end: number) => number;

const align16 = (n: number) => (n + 15) & ~15;

export class GreyKernel {
  private readonly memory: WebAssembly.Memory;
  private readonly row: RowFunction;
  private readonly lines: LineFunction[];
  private width = 0;
  private height = 0;
  /** Byte offsets: near and far offsets, weights, the two sampled lines, the pixels, the values. */
  private near = 0;
  private far = 0;
  private weight = 0;
  private lineA = 0;
  private lineB = 0;
  private pixels = 0;
  private values = 0;
  private image: ImageData | undefined;

  /** A kernel of its own memory, or undefined where the engine has no SIMD. */
  static create(): GreyKernel | undefined {
    const module = kernelModule();
    try {
      return module ? new GreyKernel(new WebAssembly.Instance(module)) : undefined;
    } catch {
      // no memory for another instance: the script draws this viewport
      return undefined;
    }
  }

  private constructor(instance: WebAssembly.Instance) {
    const exports = instance.exports as Record<string, unknown>;
    this.memory = exports.memory as WebAssembly.Memory;
    this.row = exports.row as RowFunction;
    this.lines = valueKinds.map((_, i) => exports[`line${i}`] as LineFunction);
  }

  /**
   * Makes room for a canvas of width × height and an image of `valueBytes`;
   * true when the kept pixels start afresh (a canvas of another size).
   */
  reserve(width: number, height: number, valueBytes: number): boolean {
    const fresh = width !== this.width || height !== this.height;
    if (fresh) {
      this.width = width;
      this.height = height;
      this.near = 16;
      this.far = this.near + 4 * width;
      this.weight = this.far + 4 * width;
      this.lineA = this.weight + 4 * width;
      this.lineB = this.lineA + 4 * width;
      this.pixels = align16(this.lineB + 4 * width);
      this.values = align16(this.pixels + 4 * width * height);
    }
    const needed = this.values + valueBytes;
    const have = this.memory.buffer.byteLength;
    if (needed > have) this.memory.grow(Math.ceil((needed - have) / pageBytes));
    if (fresh) new Int32Array(this.memory.buffer, this.pixels, width * height).fill(0);
    return fresh;
  }

  /** The kept pixels' bytes (RGBA, row by row; a view of the memory, valid until it grows). */
  keptPixels(): Uint8ClampedArray<ArrayBuffer> {
    return new Uint8ClampedArray(this.memory.buffer, this.pixels, 4 * this.width * this.height);
  }

  /** The kept pixels as image data (the same memory from frame to frame, until it grows). */
  imageData(): ImageData {
    const { buffer } = this.memory;
    if (!this.image || this.image.data.buffer !== buffer || this.image.width !== this.width || this.image.height !== this.height) {
      this.image = new ImageData(this.keptPixels(), this.width, this.height);
    }
    return this.image;
  }

  /** Whether `draw` takes this image: one component of a kind it reads, a linear window of some width, at least four columns. */
  draws(data: unknown, components: number, w: GreyWindow, columns: AxisMapping): data is Values {
    return components === 1 && !w.sigmoid && w.upper - w.lower > 0 && columns.end - columns.first >= 4 && kindOf(data) >= 0;
  }

  /** As `sampleInto` for a grey image under a linear window, into the kept pixels (after `reserve`); gives the rectangle changed. */
  draw(data: Values, rows: AxisMapping, columns: AxisMapping, w: GreyWindow): Rect {
    const { buffer } = this.memory;
    const size = data.BYTES_PER_ELEMENT;
    new Uint8Array(buffer, this.values, data.byteLength).set(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
    const x0 = columns.first;
    const x1 = columns.end;
    const near = new Int32Array(buffer, this.near, this.width);
    const far = new Int32Array(buffer, this.far, this.width);
    const cs = columns.stride * size;
    for (let x = x0; x < x1; x++) {
      near[x] = columns.near[x] * cs;
      far[x] = columns.far[x] * cs;
    }
    new Float32Array(buffer, this.weight, this.width).set(columns.weight);
    const line = this.lines[kindOf(data)];
    const put = this.row;
    const last = new Int32Array(buffer, 0, 1);
    const rs = rows.stride * size;
    const span = w.upper - w.lower;
    const scale = 255 / span;
    const offset = 0.5 - w.lower * scale;
    const flip = w.invert ? 255 : 0;
    let above = this.lineA;
    let below = this.lineB;
    let aboveLine = -1;
    let belowLine = -1;
    let cx0 = x1;
    let cx1 = x0;
    let cy0 = rows.end;
    let cy1 = rows.first;
    for (let y = rows.first; y < rows.end; y++) {
      const nearLine = rows.near[y];
      const farLine = rows.far[y];
      if (nearLine !== aboveLine) {
        if (nearLine === belowLine) {
          const swap = above;
          above = below;
          below = swap;
          belowLine = -1;
        } else line(this.values + nearLine * rs, this.near, this.far, this.weight, above, 4 * x0, 4 * x1);
        aboveLine = nearLine;
      }
      if (farLine !== belowLine) {
        line(this.values + farLine * rs, this.near, this.far, this.weight, below, 4 * x0, 4 * x1);
        belowLine = farLine;
      }
      const first = put(this.pixels + 4 * y * this.width, above, below, rows.weight[y], scale, offset, flip, 4 * x0, 4 * x1);
      if (first < 0) continue;
      if (first < cx0) cx0 = first;
      if (last[0] + 1 > cx1) cx1 = last[0] + 1;
      if (y < cy0) cy0 = y;
      cy1 = y + 1;
    }
    return { x0: cx0, x1: cx1, y0: cy0, y1: cy1 };
  }
}

function kindOf(data: unknown): number {
  for (let i = 0; i < valueKinds.length; i++) if (data instanceof valueKinds[i][0]) return i;
  return -1;
}
