// The imaging engine in a real web engine: every transfer syntax decodes to
// the reference pixels, the drawn picture follows window, invert, rotation,
// flips and reset exactly, overlays switch off to the exact pixels, the
// loaded bytes stay as loaded, and the engine's stack, resize and teardown
// behave. Run in Chromium (tests/browser) and in the program (tests/e2e).

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { syntheticDicom } from '../../src/testing/syntheticDicom';
import type { SyntheticImage } from '../../src/testing/syntheticDicom';
import { referencePixels, syntaxCases, syntaxDir } from './reference';

/** Runs an async function body in the imaging test page, with `h` = the page's harness and `arg` = the argument. */
export interface ImagingPage {
  run<T>(body: string, arg?: unknown): Promise<T>;
}

const N = 32;
const base = 30000;

/** A 32 × 32 ramp of stored values 30000 + i, high enough that any loss of 16-bit precision shows. */
function ramp(extra: Partial<SyntheticImage> = {}): Uint8Array {
  const pixels = new Uint16Array(N * N);
  for (let i = 0; i < pixels.length; i++) pixels[i] = base + i;
  return syntheticDicom({ rows: N, columns: N, pixels, modality: 'MR', windows: [{ center: base + 128, width: 256 }], ...extra });
}

/** The grey of stored value v under the linear window (ww, wl). */
function grey(v: number, ww: number, wl: number): number {
  const y = ((v - (wl - 0.5)) / (ww - 1) + 0.5) * 255;
  return Math.min(255, Math.max(0, y));
}

const defaultGrey = (i: number) => grey(base + i, 256, base + 128);

type Transform = (x: number, y: number) => [number, number];

/** The expected picture: for each drawn pixel (x, y), the source pixel it shows. */
function picture(value: (i: number) => number, from: Transform = (x, y) => [x, y]): number[] {
  const out: number[] = [];
  for (let y = 0; y < N; y++) {
    for (let x = 0; x < N; x++) {
      const [sx, sy] = from(x, y);
      out.push(value(sy * N + sx));
    }
  }
  return out;
}

/** Largest difference between a drawn picture and the expected one (expected values cleared of float noise). */
function worst(drawn: number[], expected: number[]): number {
  expect(drawn.length).toBe(expected.length);
  let max = 0;
  drawn.forEach((v, i) => (max = Math.max(max, Math.abs(v - Math.round(expected[i] * 1e6) / 1e6))));
  return max;
}

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

interface Drawn {
  width: number;
  height: number;
  red: number[];
}

export function imagingSuite(page: () => ImagingPage): void {
  let cells = 0;
  /** Admits a file, shows it in a new 32 × 32 viewport; gives the viewport id and image ids. */
  async function show(bytes: Uint8Array, start = 0, size = N): Promise<{ id: string; imageIds: string[] }> {
    const id = `t${cells++}`;
    const result = await page().run<{ imageIds?: string[]; error?: string | null }>(
      `const r = await h.admitBase64('test.dcm', arg.data);
       if (!r.imageIds) return r;
       return { imageIds: r.imageIds, error: await h.show(arg.id, r.imageIds, arg.start, arg.size, arg.size) };`,
      { data: b64(bytes), id, start, size },
    );
    expect(result.error ?? null).toBeNull();
    return { id, imageIds: result.imageIds! };
  }
  const drawn = (id: string) => page().run<Drawn>('return h.drawn(arg);', id);
  const op = (id: string, name: string, ...args: unknown[]) => page().run(`return h.op(arg.id, arg.name, ...arg.args);`, { id, name, args });

  it('reports its rendering path', async () => {
    const caps = await page().run<Record<string, unknown>>('h.init(); h.init(); return h.capabilities();');
    console.log(`rendering capabilities: ${JSON.stringify(caps)}`);
    expect(caps.webgl2).toBe(true);
  });

  describe('transfer syntaxes', () => {
    it.each(syntaxCases)('$file decodes like the $decoder reference within $tolerance', async ({ file, tolerance }) => {
      const { id } = await show(new Uint8Array(readFileSync(path.join(syntaxDir, file))));
      const decoded = await page().run<{ pixels: number[] }>('return h.decoded(arg);', id);
      const reference = referencePixels(file, syntaxCases.find((c) => c.file === file)!.decoder);
      expect(worst(decoded.pixels, reference)).toBeLessThanOrEqual(tolerance);
    });

    // The decoding worker scales the pixels it was sent where they lie when
    // the scaled type has their width (an unsigned array read as signed):
    // the values must be those a copy gives, above 32767 too.
    it.each([
      ['12-bit CT with intercept −1024', Uint16Array.from({ length: N * N }, (_, i) => i), 12, -1024],
      ['16-bit unsigned above 32767, scaled into the signed range', Uint16Array.from({ length: N * N }, (_, i) => i * 39), 16, -8000],
      ['16-bit signed', Int16Array.from({ length: N * N }, (_, i) => i * 9 - 5000), 16, -1000],
    ])('%s decodes to stored + intercept', async (_, pixels, bitsStored, intercept) => {
      const file = syntheticDicom({ rows: N, columns: N, pixels, bitsStored, modality: 'CT', rescale: { slope: 1, intercept }, windows: [{ center: 40, width: 400 }] });
      const { id } = await show(file);
      const decoded = await page().run<{ pixels: number[] }>('return h.decoded(arg);', id);
      expect(decoded.pixels).toEqual(Array.from(pixels, (v) => v + intercept));
    });
  });

  describe('drawn pixels', () => {
    it('draws the file window exactly, then every change of the view, and reset brings the first picture back', async () => {
      const { id } = await show(ramp());
      const first = await drawn(id);
      expect([first.width, first.height]).toEqual([N, N]);
      expect(worst(first.red, picture(defaultGrey))).toBeLessThanOrEqual(1);

      await op(id, 'setWindow', 512, base + 256);
      expect(worst((await drawn(id)).red, picture((i) => grey(base + i, 512, base + 256)))).toBeLessThanOrEqual(1);

      await op(id, 'invert');
      expect(worst((await drawn(id)).red, picture((i) => 255 - grey(base + i, 512, base + 256)))).toBeLessThanOrEqual(1);
      await op(id, 'invert');

      await op(id, 'setWindow', 256, base + 128);
      await op(id, 'rotate', 90);
      // A quarter turn clockwise: the left column becomes the top row.
      expect(worst((await drawn(id)).red, picture(defaultGrey, (x, y) => [y, N - 1 - x]))).toBeLessThanOrEqual(1);
      await op(id, 'rotate', -90);

      await op(id, 'flip', 'h');
      expect(worst((await drawn(id)).red, picture(defaultGrey, (x, y) => [N - 1 - x, y]))).toBeLessThanOrEqual(1);
      await op(id, 'flip', 'h');
      await op(id, 'flip', 'v');
      expect(worst((await drawn(id)).red, picture(defaultGrey, (x, y) => [x, N - 1 - y]))).toBeLessThanOrEqual(1);

      await op(id, 'setWindow', 40, base + 600);
      await op(id, 'invert');
      await op(id, 'rotate', 270);
      await op(id, 'filter', 'smooth2');
      const reset = (await op(id, 'reset')) as { properties: { invert: boolean; sharpening: number; smoothing: number }; presentation: Record<string, unknown> };
      expect(reset.properties).toMatchObject({ invert: false, sharpening: 0, smoothing: 0 });
      expect(reset.presentation).toMatchObject({ rotation: 0, flipHorizontal: false, flipVertical: false, zoom: 1 });
      expect((await drawn(id)).red).toEqual(first.red);
    });

    it('shows MONOCHROME1 inverted, and reset leaves it inverted', async () => {
      const { id } = await show(ramp({ photometric: 'MONOCHROME1' }));
      const inverted = picture((i) => 255 - defaultGrey(i));
      const first = await drawn(id);
      expect(worst(first.red, inverted)).toBeLessThanOrEqual(1);
      await op(id, 'invert');
      expect(worst((await drawn(id)).red, picture(defaultGrey))).toBeLessThanOrEqual(1);
      await op(id, 'rotate', 90);
      await op(id, 'reset');
      expect(worst((await drawn(id)).red, inverted)).toBeLessThanOrEqual(1);
    });

    it('burns overlays in, switches them off to the exact pixels, and keeps the loaded bytes as loaded', async () => {
      const file = ramp({ overlay: { rows: 8, columns: 8, origin: [2, 3], bits: (r, c) => r === c } });
      const { id, imageIds } = await show(file);
      const covered = new Set(Array.from({ length: 8 }, (_, k) => (1 + k) * N + (2 + k)));
      const withOverlay = picture((i) => (covered.has(i) ? 255 : defaultGrey(i)));
      expect(worst((await drawn(id)).red, withOverlay)).toBeLessThanOrEqual(1);

      await page().run('return h.overlays(false);');
      expect(worst((await drawn(id)).red, picture(defaultGrey))).toBeLessThanOrEqual(1);
      const decoded = await page().run<{ pixels: number[] }>('return h.decoded(arg);', id);
      expect(decoded.pixels).toEqual(Array.from({ length: N * N }, (_, i) => base + i));

      await page().run('return h.overlays(true);');
      expect(worst((await drawn(id)).red, withOverlay)).toBeLessThanOrEqual(1);
      expect(await page().run('return h.original(arg);', imageIds[0])).toBe(b64(file));
    });

    it('shows a 12-bit image with stray high bits cleared while keeping the file as loaded', async () => {
      const file = new Uint8Array(readFileSync(path.join(fixtureDir, 'pixels', 'high-bit.dcm')));
      const { id, imageIds } = await show(file.slice());
      const decoded = await page().run<{ pixels: number[]; max: number }>('return h.decoded(arg);', id);
      expect(decoded.pixels.every((v) => v >= 0 && v <= 4095)).toBe(true);
      expect(decoded.pixels.slice(0, 4)).toEqual([0, 37, 74, 111]);
      expect(await page().run('return h.original(arg);', imageIds[0])).toBe(b64(file));
    });
  });

  describe('side-button drags', () => {
    type DragResult = { started: boolean; lengths: number[]; completed: number; window: { ww: number; wl: number }; zoom: number; index: number };
    const drag = (id: string, choice: string, start: number[], moves: number[][]) =>
      page().run<DragResult>('return h.drag(arg.id, arg.choice, arg.start, arg.moves);', { id, choice, start, moves });

    it('makes a length measurement only once the pointer is 3 pixels away, and completes it', async () => {
      const { id } = await show(ramp(), 0, 64);
      const short = await drag(id, 'length', [10, 10], [
        [11, 11, 1, 1],
        [12, 11, 1, 0],
      ]);
      expect([short.lengths, short.completed]).toEqual([[], 0]);
      const long = await drag(id, 'length', [10, 10], [
        [11, 12, 1, 2],
        [30, 40, 19, 28],
      ]);
      expect([long.lengths, long.completed]).toEqual([[2], 1]);
    });

    it('changes the window by the step of the image range: right widens, down raises the level', async () => {
      const { id } = await show(ramp(), 0, 64);
      const result = await drag(id, 'wl', [5, 5], [
        [15, 0, 10, 0],
        [15, 5, 0, 5],
      ]);
      const step = 1023 / 1024;
      expect(result.window.ww).toBeCloseTo(256 + 10 * step, 6);
      expect(result.window.wl).toBeCloseTo(base + 128 + 5 * step, 6);
    });

    it('zooms in when dragging down', async () => {
      const { id } = await show(ramp(), 0, 64);
      const result = await drag(id, 'zoom', [32, 32], [[32, 72, 0, 40]]);
      expect(result.zoom).toBeCloseTo(Math.exp((1.5 * 40) / 200), 4);
    });

    it('scrolls a stack of 3 by one image per eighth of the element height, and "none" starts nothing', async () => {
      const files = Array.from({ length: 3 }, (_, k) =>
        b64(syntheticDicom({ rows: 16, columns: 16, pixels: new Uint16Array(256).fill(k), seriesUID: '2.25.556', instanceNumber: k + 1 })),
      );
      const id = `d${cells++}`;
      await page().run(
        `const ids = [];
         for (const data of arg.files) ids.push(...(await h.admitBase64('s.dcm', data)).imageIds);
         return h.show(arg.id, ids, 0, 64, 64);`,
        { files, id },
      );
      const result = await drag(id, 'scroll', [0, 0], [
        [0, 5, 0, 5],
        [0, 10, 0, 5],
        [0, 15, 0, 5],
      ]);
      // the stack shows its next image once that image is loaded: wait for it
      expect(result.started).toBe(true);
      await expect.poll(() => page().run<{ index: number }>('return h.state(arg);', id).then((s) => s.index)).toBe(1);
      expect((await drag(id, 'none', [0, 0], [[0, 40, 0, 40]])).started).toBe(false);
    });
  });

  describe('series thumbnail', () => {
    it.each([
      ['MONOCHROME2', ''],
      ['MONOCHROME1', 'invert(1)'],
    ] as const)('draws the middle image of a %s series with filter %j', async (photometric, filter) => {
      const ids = await page().run<string[]>(
        `const ids = [];
         for (const data of arg) ids.push(...(await h.admitBase64('t.dcm', data)).imageIds);
         return ids;`,
        Array.from({ length: 5 }, (_, k) =>
          b64(ramp({ photometric, seriesUID: `2.25.557.${photometric.length}`, instanceNumber: k + 1, position: [0, 0, k] })),
        ),
      );
      const thumb = await page().run<{ image: string; filter: string; drawn: boolean }>('return h.thumb(arg);', ids);
      expect(thumb).toEqual({ image: ids[2], filter, width: 256, drawn: true });
    });

    it('draws every thumbnail of one image drawn at the same time (a strip mounted again, a series listed twice)', async () => {
      const ids = await page().run<string[]>(
        `const ids = [];
         for (const data of arg) ids.push(...(await h.admitBase64('t.dcm', data)).imageIds);
         return ids;`,
        Array.from({ length: 3 }, (_, k) => b64(ramp({ photometric: 'MONOCHROME2', seriesUID: '2.25.558', instanceNumber: k + 1, position: [0, 0, k] }))),
      );
      const thumbs = await page().run<{ drawn: boolean }[]>('return Promise.all([h.thumb(arg), h.thumb(arg), h.thumb(arg)]);', ids);
      expect(thumbs.map((t) => t.drawn)).toEqual([true, true, true]);
    });
  });

  describe('stacks', () => {
    const stack = (count: number) =>
      Array.from({ length: count }, (_, k) => {
        const pixels = new Uint16Array(16 * 16).fill(100 * k);
        return syntheticDicom({ rows: 16, columns: 16, pixels, seriesUID: '2.25.555', instanceNumber: k + 1, position: [0, 0, k] });
      });

    async function showStack(count: number, start: number) {
      const id = `s${cells++}`;
      return page().run<{ error: string | null; state: { index: number; count: number; imageId: string } }>(
        `const ids = [];
         for (const data of arg.files) ids.push(...(await h.admitBase64('s.dcm', data)).imageIds);
         const error = await h.show(arg.id, ids, arg.start, 64, 64);
         return { error, state: error ? null : h.state(arg.id), id: arg.id };`,
        { files: stack(count).map(b64), start, id },
      );
    }

    it.each([
      [3, 7, 2],
      [3, 1, 1],
      [1, 0, 0],
    ])('a stack of %d shown from %d shows image %d', async (count, start, index) => {
      const shown = await showStack(count, start);
      expect(shown.error).toBeNull();
      expect(shown.state).toMatchObject({ index, count });
    });

    it('passes on a stack that cannot be shown', async () => {
      const error = await page().run<string | null>('return h.show("missing", ["qmx:999999"], 0, 32, 32);');
      expect(error).not.toBeNull();
      const pacs = await page().run<string | null>('return h.show("missing", ["pacs:0"], 0, 32, 32);');
      expect(pacs).toBe('no PACS loader for pacs:0');
    });

    it('reloads a stack in place, keeping window, zoom, rotation, flips and pan', async () => {
      const { id } = await show(ramp(), 0, 64);
      await op(id, 'setWindow', 300, base + 200);
      await op(id, 'zoomBy', 1.5);
      await op(id, 'rotate', 90);
      await op(id, 'flip', 'v');
      type State = { window: unknown; presentation: { pan: number[] } & Record<string, unknown> };
      const before = (await op(id, 'panBy', 4, -3)) as State;
      const picture = await drawn(id);
      const after = await page().run<State>('return h.reload(arg);', id);
      expect(after.window).toEqual(before.window);
      expect({ ...after.presentation, pan: undefined }).toEqual({ ...before.presentation, pan: undefined });
      after.presentation.pan.forEach((p, i) => expect(p).toBeCloseTo(before.presentation.pan[i], 4));
      expect((await drawn(id)).red).toEqual(picture.red);
    });

    it('a grid cell whose series grows stays on its image with the window and view set meanwhile; another series starts afresh', async () => {
      // Five slices of one series; each a ramp of its own, so that a changed image, rotation or flip shows.
      const files = Array.from({ length: 5 }, (_, k) => {
        const pixels = new Uint16Array(N * N);
        for (let i = 0; i < pixels.length; i++) pixels[i] = base + i + 40 * k;
        const file = syntheticDicom({ rows: N, columns: N, pixels, modality: 'MR', windows: [{ center: base + 128, width: 256 }], seriesUID: '2.25.558', instanceNumber: k + 1, position: [0, 0, k] });
        return b64(file);
      });
      const ids = await page().run<string[]>(
        `const ids = [];
         for (const data of arg) ids.push(...(await h.admitBase64('g.dcm', data)).imageIds);
         return ids;`,
        files,
      );
      const id = `cell-${cells++}`;
      type Cell = { errors: string[]; shown: boolean };
      const cell = (key: string, imageIds: string[], start = 0) => page().run<Cell>('return h.cell(arg.id, arg.key, arg.imageIds, arg.start);', { id, key, imageIds, start });
      expect(await cell('grow', ids.slice(1, 4), 1)).toEqual({ errors: [], shown: true });
      await op(id, 'setWindow', 300, base + 400);
      await op(id, 'invert');
      await op(id, 'zoomBy', 1.5);
      await op(id, 'rotate', 90);
      await op(id, 'flip', 'v');
      type View = { window: unknown; properties: { invert: boolean }; presentation: { pan: number[] } & Record<string, unknown> };
      const before = (await op(id, 'panBy', 4, -3)) as View;
      const picture = await drawn(id);

      // The images before and after the one shown arrive: the list is sorted anew around it.
      expect(await cell('grow', ids, 1)).toEqual({ errors: [], shown: true });
      expect(await page().run('return h.state(arg);', id)).toEqual({ index: 2, count: 5, imageId: ids[2] });
      const after = (await op(id, 'render')) as View;
      expect([after.window, after.properties.invert]).toEqual([before.window, true]);
      expect({ ...after.presentation, pan: undefined }).toEqual({ ...before.presentation, pan: undefined });
      after.presentation.pan.forEach((p, i) => expect(p).toBeCloseTo(before.presentation.pan[i], 4));
      expect((await drawn(id)).red).toEqual(picture.red);

      // Another series in the same cell: fitted, upright, in its own window.
      expect(await cell('other', ids.slice(0, 2))).toEqual({ errors: [], shown: true });
      const fresh = (await op(id, 'render')) as View;
      expect([fresh.window, fresh.properties.invert]).toEqual([{ ww: 256, wl: base + 128 }, false]);
      expect(fresh.presentation).toMatchObject({ rotation: 0, flipHorizontal: false, flipVertical: false, zoom: 1 });
    });

    it('a grid cell nobody touched follows its growing series to the start image; once scrolled it stays', async () => {
      // Slices read last first: each new one sorts before the one shown.
      const files = Array.from({ length: 4 }, (_, k) =>
        b64(syntheticDicom({ rows: N, columns: N, pixels: new Uint16Array(N * N).fill(base + k), modality: 'MR', seriesUID: '2.25.559', instanceNumber: k + 1, position: [0, 0, k] })),
      );
      const ids = await page().run<string[]>(
        `const ids = [];
         for (const data of arg) ids.push(...(await h.admitBase64('f.dcm', data)).imageIds);
         return ids;`,
        files,
      );
      const id = `cell-${cells++}`;
      const cell = (imageIds: string[]) => page().run<{ errors: string[]; shown: boolean }>('return h.cell(arg.id, "follow", arg.imageIds, 0);', { id, imageIds });
      const state = () => page().run<{ index: number; imageId: string }>('return h.state(arg);', id);
      expect(await cell(ids.slice(3))).toEqual({ errors: [], shown: true });
      expect(await cell(ids.slice(2))).toEqual({ errors: [], shown: true });
      expect(await state()).toMatchObject({ index: 0, imageId: ids[2] });
      await page().run('return h.scroll(arg, 1);', id);
      expect(await state()).toMatchObject({ index: 1, imageId: ids[3] });
      expect(await cell(ids)).toEqual({ errors: [], shown: true });
      expect(await state()).toMatchObject({ index: 3, imageId: ids[3] });
    });

    it('after a resize keeps zoom, rotation and flips but centres the image', async () => {
      const { id } = await show(ramp(), 0, 64);
      await op(id, 'zoomBy', 2);
      await op(id, 'rotate', 90);
      const before = (await op(id, 'flip', 'h')) as { presentation: Record<string, unknown> };
      const picture = await drawn(id);
      const wider = await page().run<{ canvas: number[]; presentation: Record<string, unknown> }>('return h.resize(arg, 96, 80);', id);
      expect(wider.canvas).toEqual([96, 80]);
      expect(wider.presentation).toEqual(before.presentation);
      await page().run('return h.resize(arg, 64, 64);', id);
      expect((await drawn(id)).red).toEqual(picture.red);

      await op(id, 'panBy', 10, 6);
      const panned = await page().run<{ presentation: { zoom: number; pan: number[] } }>('return h.resize(arg, 80, 64);', id);
      expect(panned.presentation.zoom).toBeCloseTo(2, 6);
      expect(panned.presentation.pan.map((p) => Math.abs(Math.round(p * 1000) / 1000))).toEqual([0, 0]);
    });

    it('showing a series in one viewport leaves the pan and zoom of another as they are', async () => {
      const { id } = await show(ramp(), 0, 64);
      await op(id, 'zoomBy', 2);
      const before = (await op(id, 'panBy', 10, 6)) as { presentation: { zoom: number; pan: number[] } };
      await show(ramp(), 0, 64);
      const after = (await op(id, 'render')) as { presentation: { zoom: number; pan: number[] } };
      expect(after.presentation.zoom).toBeCloseTo(before.presentation.zoom, 6);
      after.presentation.pan.forEach((p, i) => expect(p).toBeCloseTo(before.presentation.pan[i], 4));
    });

    it('refits a viewport at zoom 1 to its new size', async () => {
      const { id } = await show(ramp(), 0, 64);
      const resized = await page().run<{ presentation: { zoom: number } }>('return h.resize(arg, 96, 96);', id);
      expect(resized.presentation.zoom).toBe(1);
      const big = await drawn(id);
      expect([big.width, big.height]).toEqual([96, 96]);
      // Fitted: three canvas pixels per image pixel; the middle one of each shows the pixel itself.
      const centres = big.red.filter((_, i) => i % 3 === 1 && Math.floor(i / 96) % 3 === 1);
      expect(worst(centres, picture(defaultGrey))).toBeLessThanOrEqual(1);
    });

    it('after Close All, new viewports work in a freshly built tool group', async () => {
      expect(await page().run('return h.teardown();')).toBe(0);
      expect(await page().run('return h.toolGroupViewports();')).toBeNull();
      const { id } = await show(ramp());
      expect(await page().run('return h.toolGroupViewports();')).toEqual([id]);
      expect(worst((await drawn(id)).red, picture(defaultGrey))).toBeLessThanOrEqual(1);
      await page().run('return h.disable(arg);', id);
      expect(await page().run('return h.engineViewports();')).toEqual([]);
    });
  });

  describe('exported pictures and videos', () => {
    it.each([
      ['image/png', undefined],
      ['image/jpeg', 0.92],
    ])('%s: encoded by a worker, byte for byte the file the canvas itself gives', async (type, quality) => {
      const { encoded, own, workers } = await page().run<{ encoded: { type: string; data: string }; own: { type: string; data: string }; workers: string[] }>(
        'return h.encodedPicture(arg.type, arg.quality, 601, 401);',
        { type, quality },
      );
      expect(workers.filter((url) => url.includes('encode.worker'))).toHaveLength(1);
      expect(encoded.type).toBe(type);
      expect(own.type).toBe(type);
      expect(encoded.data.length).toBeGreaterThan(1000);
      expect(encoded.data === own.data).toBe(true);
    });

    it("MP4: the writer worker's file is byte for byte the one written on the page's thread from the same frames", async () => {
      const both = await page().run<{ frames: number; here: string; worker: string } | null>('return h.mp4BothWays(20);');
      expect(both).not.toBeNull();
      expect(both!.frames).toBe(20);
      expect(both!.here.length).toBeGreaterThan(1000);
      expect(both!.worker === both!.here).toBe(true);
    });
  });

  it("loads every decode worker from the page's own origin, with no refusal of the content security policy", async () => {
    const origins = await page().run<{ page: string; workers: string[]; violations: string[] }>('return h.origins();');
    expect(origins.workers.length).toBeGreaterThan(0);
    expect(origins.workers.filter((url) => !url.startsWith(origins.page))).toEqual([]);
    expect(origins.violations).toEqual([]);
  });
}
