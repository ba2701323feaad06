// Scrolling a series with the real wheel, watched on the screen: xdotool
// turns the wheel over the program's image on a display of its own, and
// every frame the screen shows is read back and identified by the slice
// code drawn into the series' pixels. Every frame must be one whole slice
// (never two half-drawn, never nothing), each further along the wheel's way
// than the one before (none shown again, none out of order; a screen too slow
// for the wheel passes over what it cannot draw without trailing the hand),
// the last one the slice the wheel put the cell on, which its corner text and
// slice bar say as well.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, removeDir, tempDir } from './harness';
import type { Program } from './harness';
import { startPrivateDisplay } from './privateDisplay';
import type { PrivateDisplay } from './privateDisplay';
import { openedAndStill } from './programSession';
import { locateGrid, sliceNow, watchWheel, writeCodedSeries } from './screenFrames';
import type { Frame, Rect } from './screenFrames';

const slices = 40;
let screen: PrivateDisplay;
let program: Program;
let folder: string;
let grid: Rect;

beforeAll(async () => {
  folder = tempDir('vx-scroll-');
  await writeCodedSeries(folder, slices, 256);
  screen = await startPrivateDisplay();
  program = await launch({ args: [folder], env: { DISPLAY: screen.display } });
  await openedAndStill(program);
  for (let i = 0; i < 100 && !grid; i++) {
    grid = (await locateGrid(screen.display))!;
    if (!grid) await new Promise((r) => setTimeout(r, 100));
  }
}, 120_000);

afterAll(async () => {
  await program?.kill();
  screen?.close();
  if (program) removeDir(program.dataHome);
  removeDir(folder);
});

const shown = () => program.eval<{ index: number; corner: string; bar: string | null }>(
  `const cell = document.querySelector('.cell[data-cell="0"]');
   return { index: window.__qmxApp.view(0).index, corner: cell.querySelector('.corner.bl').textContent, bar: cell.querySelector('.slice-bar')?.getAttribute('aria-valuenow') ?? null };`,
);

/** Every frame a whole slice, each further along the wheel's way, the last one where the wheel ended. */
function expectFollowing(frames: Frame[], from: number, to: number): void {
  const order = frames.map((f) => f.slice);
  expect(order.filter((s) => s < 0), `frames that show no whole slice among ${order.join(' ')}`).toEqual([]);
  const way = Math.sign(to - from);
  const along = order.map((s) => (s - from) * way);
  expect(along.every((d, i) => d > 0 && (i === 0 || d > along[i - 1])), `the slices shown, in order: ${order.join(' ')}`).toBe(true);
  expect(order.at(-1)).toBe(to);
}

describe('wheel scrolling seen on the screen', () => {
  it('finds the series on the screen at its first slice', async () => {
    expect(grid).toBeDefined();
    expect(await sliceNow(screen.display, grid)).toBe(0);
  });

  it.each([
    ['down through the series at 60 clicks/s', 5, 16, 0, slices - 1],
    ['back up faster than the screen draws, 90 clicks/s', 4, 10, slices - 1, 0],
  ] as const)('%s: whole slices in order, ending on the last one the wheel reached', async (_name, button, delay, from, to) => {
    const watched = await watchWheel(screen.display, grid, slices - 1, delay, button);
    expect(watched.before).toBe(from);
    expectFollowing(watched.frames, from, to);
    const end = await shown();
    expect(end.index).toBe(to);
    expect(end.bar).toBe(String(to + 1));
    expect(end.corner).toContain(`Im ${to + 1}/${slices}`);
  });

  it('stops at the end of the series and turns back from there', async () => {
    const past = await watchWheel(screen.display, grid, 5, 16, 4);
    expect(past.frames).toEqual([]);
    const back = await watchWheel(screen.display, grid, 3, 16, 5);
    expectFollowing(back.frames, 0, 3);
    expect((await shown()).index).toBe(3);
  });
});
