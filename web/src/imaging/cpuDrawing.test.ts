import { describe, expect, it } from 'vitest';
import { sampleInto } from './cpuDrawing';
import type { GreyWindow } from './greyCurve';
import { axisMapping } from './sampling';

const columns = 6;
const rows = 4;
const black = -0x1000000;
const linear: GreyWindow = { lower: 0, upper: 255, sigmoid: false, invert: false };
const sigmoid: GreyWindow = { ...linear, sigmoid: true };

/** The image drawn pixel for pixel (pixel centres on canvas pixel centres) into `out`; gives the rectangle said to have changed. */
function draw(out: Int32Array, image: number[], components: number, w: GreyWindow) {
  const { rows: r, columns: c } = axisMapping([1, 0], [0, 1])!.sample([0.5, 0.5], columns, rows, columns, rows, true);
  let x0 = columns;
  let x1 = 0;
  let y0 = rows;
  let y1 = 0;
  for (let channel = 0; channel < components; channel++) {
    const changed = sampleInto(out, columns, image, components, channel, r, c, w);
    if (changed.x0 >= changed.x1) continue;
    x0 = Math.min(x0, changed.x0);
    x1 = Math.max(x1, changed.x1);
    y0 = Math.min(y0, changed.y0);
    y1 = Math.max(y1, changed.y1);
  }
  return x0 < x1 ? { x0, x1, y0, y1 } : 'nothing';
}

/** An image of `fill` with the listed pixels (x, y, component) set to `value`. */
function image(components: number, fill: number, set: Array<[x: number, y: number, component: number, value: number]> = []): number[] {
  const values = new Array<number>(columns * rows * components).fill(fill);
  for (const [x, y, component, value] of set) values[(y * columns + x) * components + component] = value;
  return values;
}

describe('drawing a frame over the last one', () => {
  it.each([
    ['grey, one pixel in the last column', 1, linear, image(1, 40), image(1, 40, [[5, 2, 0, 200]]), { x0: 5, x1: 6, y0: 2, y1: 3 }],
    ['grey, pixels of two rows at both ends', 1, linear, image(1, 40), image(1, 40, [[0, 1, 0, 90], [4, 3, 0, 90]]), { x0: 0, x1: 5, y0: 1, y1: 4 }],
    ['grey, the same image again', 1, linear, image(1, 40), image(1, 40), 'nothing'],
    ['grey through a sigmoid, the first pixel', 1, sigmoid, image(1, 40), image(1, 40, [[0, 0, 0, 250]]), { x0: 0, x1: 1, y0: 0, y1: 1 }],
    ['colour, only the blue of one pixel', 3, linear, image(3, 40), image(3, 40, [[3, 1, 2, 220]]), { x0: 3, x1: 4, y0: 1, y1: 2 }],
    ['a value outside the window that still draws white', 1, linear, image(1, 300), image(1, 300, [[2, 2, 0, 900]]), 'nothing'],
  ] as const)('%s: only what changed is written and said', (_name, components, w, first, second, changed) => {
    const shown = new Int32Array(columns * rows).fill(black);
    draw(shown, [...first], components, w);
    expect(draw(shown, [...second], components, w)).toEqual(changed);
    // the kept pixels are the second image's, as a fresh drawing of it gives them
    const fresh = new Int32Array(columns * rows).fill(black);
    draw(fresh, [...second], components, w);
    expect(Array.from(shown)).toEqual(Array.from(fresh));
  });
});
