// What the screen shows while the wheel turns, read back from the X screen:
// the coded slices of a series written by `slice_phantom` are found on the
// screen and watched by `frame_grab` while xdotool turns the wheel over them.
// Shared by the scroll benchmark and the scroll journey.
import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { repoRoot } from './harness';

const run = promisify(execFile);
const buildDir = process.env.VELUMIX_BUILD_DIR ?? path.join(repoRoot, 'build/test');
export const frameGrab = path.join(buildDir, 'tests/screen/frame_grab');
export const slicePhantom = path.join(buildDir, 'tests/screen/slice_phantom');

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Frame {
  /** Milliseconds since the wheel started. */
  at: number;
  hash: string;
  /** The coded slice shown, −1 when none is in view, −2 when its bands disagree (two slices in one frame). */
  slice: number;
}

export interface Watched {
  frames: Frame[];
  /** The slice on screen before the wheel turned. */
  before: number;
  /** Milliseconds the clicks took. */
  clicksMs: number;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Writes `count` coded slices of size × size into `dir`. */
export async function writeCodedSeries(dir: string, count: number, size: number): Promise<void> {
  await run(slicePhantom, [dir, String(count), String(size)]);
}

/** The virtual displays of the tests and benchmarks. */
const fullScreen: Rect = { x: 0, y: 0, width: 1920, height: 1080 };

/** Where the coded grid is on the screen, or undefined. */
export async function locateGrid(display: string, area: Rect = fullScreen): Promise<Rect | undefined> {
  try {
    const { stdout } = await run(frameGrab, ['--locate', ...[area.x, area.y, area.width, area.height].map(String)], { env: { ...process.env, DISPLAY: display } });
    const [x, y, width, height] = stdout.trim().split(/\s+/).map(Number);
    return { x, y, width, height };
  } catch {
    return undefined;
  }
}

/** The slice the grid shows now (−1 when none is in view). */
export async function sliceNow(display: string, grid: Rect): Promise<number> {
  const { stdout } = await run(frameGrab, [...rectArgs(widen(grid)), '1'], { env: { ...process.env, DISPLAY: display } });
  const line = stdout.split('\n').find((l) => /^\d/.test(l));
  return line ? Number(line.split(' ')[2]) : -1;
}

/** The grid with a margin (so that a grid drawn a pixel off still lies inside), within the screen. */
export function widen(grid: Rect, screen: Rect = fullScreen): Rect {
  const m = Math.round(grid.width * 0.06);
  const x = Math.max(screen.x, grid.x - m);
  const y = Math.max(screen.y, grid.y - m);
  const right = Math.min(screen.x + screen.width, grid.x + grid.width + m);
  const bottom = Math.min(screen.y + screen.height, grid.y + grid.height + m);
  return { x, y, width: right - x, height: bottom - y };
}

const rectArgs = (r: Rect) => [r.x, r.y, r.width, r.height].map(String);

/**
 * Turns the wheel `clicks` times, `delayMs` apart, with the pointer at the
 * grid's centre (button 5 turns it down, 4 up), and gives every frame the
 * grid showed until the picture kept still for `quietMs`.
 */
export async function watchWheel(display: string, grid: Rect, clicks: number, delayMs: number, button: 4 | 5, quietMs = 2500): Promise<Watched> {
  const env = { ...process.env, DISPLAY: display };
  await run('xdotool', ['mousemove', String(grid.x + (grid.width >> 1)), String(grid.y + (grid.height >> 1))], { env });
  await sleep(300);
  const longest = clicks * (delayMs + 30) + 60_000;
  const grab = spawn(frameGrab, [...rectArgs(widen(grid)), String(longest), String(quietMs)], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  let lastOutput = Date.now();
  grab.stdout.on('data', (d) => {
    output += d;
    lastOutput = Date.now();
  });
  let done = false;
  const ended = new Promise<void>((resolve) => grab.on('exit', () => resolve())).then(() => void (done = true));
  while (output.split('\n').length < 3 && grab.exitCode === null) await sleep(5);
  if (output.split('\n').length < 3) throw new Error(`frame_grab could not watch the screen at ${JSON.stringify(grid)}`);
  await sleep(200);
  const started = process.hrtime.bigint();
  await run('xdotool', ['click', '--repeat', String(clicks), '--delay', String(delayMs), String(button)], { env });
  const clicksMs = Number(process.hrtime.bigint() - started) / 1e6;
  // The grabber stops once the picture keeps still after changing; a wheel that changed nothing is waited out here.
  while (!done && Date.now() - lastOutput < quietMs) await sleep(50);
  if (!done) grab.kill();
  await ended;
  const lines = output.split('\n');
  const origin = BigInt(lines.find((l) => l.startsWith('# start'))!.split(' ')[2]);
  const offset = Number(started - origin) / 1e6;
  const parsed = lines
    .filter((l) => /^\d/.test(l))
    .map((l) => {
      const [t, hash, slice] = l.split(' ');
      return { at: Number(t) / 1000 - offset, hash, slice: Number(slice) };
    });
  return { frames: parsed.slice(1), before: parsed[0]?.slice ?? -1, clicksMs };
}

export interface Figures {
  /** Distinct slices shown after the wheel started. */
  slices: number;
  /** New frames on screen. */
  frames: number;
  /** Frames in which two slices met. */
  torn: number;
  /** Longest time between two new frames while the picture moved, ms. */
  longestGapMs: number;
  /** From the last click to the last new frame, ms (how far the picture lagged behind the wheel). */
  lagMs: number;
  /** The slice shown at the end. */
  last: number;
}

export function figuresOf(w: Watched): Figures {
  const shown = new Set(w.frames.filter((f) => f.slice >= 0).map((f) => f.slice));
  let gap = 0;
  for (let i = 1; i < w.frames.length; i++) gap = Math.max(gap, w.frames[i].at - w.frames[i - 1].at);
  const lastFrame = w.frames[w.frames.length - 1];
  return {
    slices: shown.size,
    frames: w.frames.length,
    torn: w.frames.filter((f) => f.slice === -2).length,
    longestGapMs: gap,
    lagMs: lastFrame ? Math.max(0, lastFrame.at - w.clicksMs) : 0,
    last: lastFrame ? lastFrame.slice : w.before,
  };
}
