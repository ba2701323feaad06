import { describe, expect, it } from 'vitest';
import { sampleInto } from './cpuDrawing';
import { GreyKernel } from './greyKernel';
import type { GreyWindow } from './greyCurve';
import { axisMapping } from './sampling';

const black = -0x1000000;
const ct: GreyWindow = { lower: -160, upper: 239, sigmoid: false, invert: false };

type Values = Int16Array | Uint16Array | Float32Array | Uint8Array | Int32Array | Float64Array;

/** An image of `columns` × `rows` values: a ramp with bright blocks and a mark that moves with `k`. */
function picture<T extends Values>(make: (n: number) => T, columns: number, rows: number, k: number, low: number, step: number): T {
  const values = make(columns * rows);
  for (let y = 0; y < rows; y++) {
    for (let x = 0; x < columns; x++) values[y * columns + x] = low + ((x * 7 + y * 13 + k) % 23) * step + ((x + k) % 5 === 0 ? 40 * step : 0);
  }
  return values;
}

interface Case {
  columns: number;
  rows: number;
  width: number;
  height: number;
  /** Canvas pixels per image pixel; the image's origin on the canvas. */
  zoom: number;
  origin: [number, number];
  nearest: boolean;
  turned: boolean;
  w: GreyWindow;
  frames: Values[];
}

const frames = <T extends Values>(make: (n: number) => T, columns: number, rows: number, low: number, step: number) =>
  [0, 1, 1, 3].map((k) => picture(make, columns, rows, k, low, step));

const base = { columns: 24, rows: 20, width: 61, height: 47, zoom: 2.3, origin: [3.2, 1.7] as [number, number], nearest: false, turned: false, w: ct };

const cases: Array<[string, Case]> = [
  ['signed 16-bit CT, magnified between pixels', { ...base, frames: frames((n) => new Int16Array(n), 24, 20, -400, 30) }],
  ['unsigned 16-bit, a narrow window that clips, inverted', { ...base, w: { lower: 1030, upper: 1090, sigmoid: false, invert: true }, frames: frames((n) => new Uint16Array(n), 24, 20, 1000, 7) }],
  ['floats with fractions and a not-a-number', { ...base, w: { lower: 0.25, upper: 1.75, sigmoid: false, invert: false }, frames: frames((n) => new Float32Array(n), 24, 20, 0.1, 0.0731).map((f, i) => (i === 2 ? Object.assign(f, { 37: NaN }) : f)) }],
  ['8-bit, shrunk to less than half', { ...base, zoom: 0.45, w: { lower: 10, upper: 200, sigmoid: false, invert: false }, frames: frames((n) => new Uint8Array(n), 24, 20, 5, 6) }],
  ['32-bit integers and 64-bit floats alike, nearest pixel', { ...base, nearest: true, zoom: 3, origin: [0, 0], frames: [...frames((n) => new Int32Array(n), 24, 20, -300, 25).slice(0, 2), ...frames((n) => new Float64Array(n), 24, 20, -300, 25).slice(2)] }],
  ['a quarter turn, five canvas columns on the image', { ...base, turned: true, zoom: 1, width: 5, origin: [0, 0], frames: frames((n) => new Int16Array(n), 24, 20, -400, 30) }],
  ['rows of 4 k + 1, 4 k + 2 and 4 k + 3 columns', { ...base, width: 150, zoom: 6.1, origin: [-3, 2], frames: frames((n) => new Int16Array(n), 24, 20, -400, 30) }],
];

describe('the kernel draws what the script draws', () => {
  it.each(cases)('%s', (_name, c) => {
    const kernel = GreyKernel.create();
    expect(kernel, 'this engine runs WebAssembly SIMD').toBeDefined();
    const I = c.turned ? [0, c.zoom] : [c.zoom, 0];
    const J = c.turned ? [c.zoom, 0] : [0, c.zoom];
    const { rows, columns } = axisMapping(I, J)!.sample(c.origin, c.columns, c.rows, c.width, c.height, c.nearest);
    const script = new Int32Array(c.width * c.height).fill(black);
    let drawnOn = false;
    for (const values of c.frames) {
      kernel!.reserve(c.width, c.height, values.byteLength);
      const kept = kernel!.keptPixels();
      const pixels = new Int32Array(kept.buffer, kept.byteOffset, c.width * c.height);
      if (!drawnOn) pixels.fill(black);
      drawnOn = true;
      expect(kernel!.draws(values, 1, c.w, columns)).toBe(true);
      const byKernel = kernel!.draw(values, rows, columns, c.w);
      const byScript = sampleInto(script, c.width, values, 1, 0, rows, columns, c.w);
      // the same pixels to the bit, and the same rectangle said to have changed (none for a frame like the last)
      expect(Array.from(pixels)).toEqual(Array.from(script));
      expect(byKernel).toEqual(byScript);
    }
  });

  it.each([
    ['colour', new Uint8Array(48), 3, ct],
    ['a sigmoid', new Int16Array(16), 1, { ...ct, sigmoid: true }],
    ['a window of no width', new Int16Array(16), 1, { ...ct, upper: ct.lower }],
    ['values in a plain array', new Array<number>(16).fill(0), 1, ct],
  ] as const)('leaves %s to the script', (_name, values, components, w) => {
    const { columns } = axisMapping([2, 0], [0, 2])!.sample([0, 0], 4, 4, 8, 8, false);
    expect(GreyKernel.create()!.draws(values, components, w, columns)).toBe(false);
  });
});
