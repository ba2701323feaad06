// What reaches the screen: a region of the X display watched by the screen
// probe (scripts/bench/screen_probe.c, built by the benchmark's script) until
// it shows an image, that is until half of it is the mid-grey of the CT's
// soft tissue.
import { execFileSync, spawn } from 'node:child_process';
import type { Program } from '../e2e/harness';

export interface Region {
  x: number;
  y: number;
  width: number;
  height: number;
}

const probe = process.env.VELUMIX_SCREEN_PROBE ?? '';

/** A square of `size` pixels around a point. */
export function around(x: number, y: number, size = 160): Region {
  return { x: Math.round(x - size / 2), y: Math.round(y - size / 2), width: size, height: size };
}

/** The centre of the screen (the image of a maximized single-image viewer). */
export function screenCentre(): Region {
  const [w, h] = execFileSync('xdotool', ['getdisplaygeometry'], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
  return around(w / 2, h / 2);
}

/** Where a window's client area starts on the screen. */
export function clientOrigin(windowName: string): { x: number; y: number } {
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', windowName], { encoding: 'utf8' }).trim().split('\n')[0];
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const x = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)?.[1]);
  const y = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)?.[1]);
  return { x, y };
}

/** Where an element of a program's page shows on the screen: a square around its centre. */
export async function regionOf(p: Program, selector: string): Promise<Region> {
  const rect = await p.eval<{ x: number; y: number; width: number; height: number }>(
    `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     return { x: r.x, y: r.y, width: r.width, height: r.height };`,
  );
  const origin = clientOrigin('^Velumix$');
  return around(origin.x + rect.x + rect.width / 2, origin.y + rect.y + rect.height / 2);
}

export interface ScreenWatch {
  /** Wall-clock time (ms since 1970) the region first showed an image; NaN when it did not within the time. */
  shown: Promise<number>;
}

/** Starts watching a region now, for at most `forMs`. */
export function watchForImage(region: Region, forMs: number): ScreenWatch {
  if (!probe) throw new Error('VELUMIX_SCREEN_PROBE names no screen probe (run the benchmark through its script)');
  const child = spawn(probe, [region.x, region.y, region.width, region.height, 5, forMs, 0.5].map(String));
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const shown = new Promise<number>((resolve) =>
    child.on('exit', () => {
      const last = out.trim().split('\n').at(-1)?.split(' ') ?? [];
      resolve(Number(last[2]) >= 0.5 ? Number(last[0]) : NaN);
    }),
  );
  return { shown };
}
