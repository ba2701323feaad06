// Real X input for journeys whose fault lived in input (focus, pop-ups under
// the pointer, keys during a dispatch): xdotool clicks, drags and keys on a
// program that runs on a display of its own, at page coordinates turned
// into screen coordinates through the window's client origin (xwininfo;
// xdotool's geometry counts the frame twice); and what reaches the screen,
// read back from the display.
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterEach, beforeAll } from 'vitest';
import makeFixtures from '../dicomFixtures.globalSetup';
import { launch, removeDir } from './harness';
import type { LaunchOptions, Program } from './harness';
import { startPrivateDisplay } from './privateDisplay';
import type { PrivateDisplay } from './privateDisplay';
import { poll } from './programSession';
import { waitUntil } from './waitUntil';

export interface Point {
  x: number;
  y: number;
}

/** Grey levels (0 to 255, one a pixel, row by row) of a part of the screen. */
export interface Grey {
  width: number;
  height: number;
  at(x: number, y: number): number;
}

export interface RealInput {
  /** A click at a point of the page (left button unless told). */
  click(at: Point, button?: number): Promise<void>;
  /** A left click at the centre of the first element that matches the selector. */
  clickCentre(selector: string): Promise<void>;
  /** A left-button drag between two points of the page, in steps. */
  drag(from: Point, to: Point): Promise<void>;
  /** Key names as xdotool spells them: "l", "shift+w", "Escape", "ctrl+a". */
  key(...keys: string[]): Promise<void>;
  /** Keys to a pop-up the program has open (a native list): the window is not raised first, which would close it. */
  keyToPopup(...keys: string[]): Promise<void>;
  /** Text typed as keys. */
  type(text: string): Promise<void>;
  /** The grey levels of a rectangle of the page as it is on the screen. */
  grey(x: number, y: number, width: number, height: number): Grey;
}

const settle = () => new Promise((r) => setTimeout(r, 150));

/** The centre of the first element that matches, in page coordinates. */
export async function centreOf(p: Program, selector: string): Promise<Point> {
  const box = await p.eval<Point | null>(
    `const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
     return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
  );
  if (!box) throw new Error(`nothing on the page matches ${selector}`);
  return box;
}

/** The program's main window on `display` (the only program there), raised for input. */
export async function realInput(p: Program, display: string): Promise<RealInput> {
  const run = (command: string, ...args: string[]) =>
    execFileSync(command, args, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } }).trim();
  let window = '';
  await waitUntil(
    async () => {
      try {
        window = run('xdotool', 'search', '--onlyvisible', '--name', '^Velumix$').split('\n')[0];
      } catch {
        window = '';
      }
      return window !== '';
    },
    30_000,
    'the program window on its display',
  );
  const origin = () => {
    const info = run('xwininfo', '-id', window);
    const read = (name: string) => Number(new RegExp(`Absolute upper-left ${name}:\\s*(-?\\d+)`).exec(info)?.[1] ?? NaN);
    return { x: read('X'), y: read('Y') };
  };
  const activate = () => run('xdotool', 'windowactivate', '--sync', window);
  const moveTo = (at: Point) => {
    const o = origin();
    run('xdotool', 'mousemove', '--sync', String(Math.round(o.x + at.x)), String(Math.round(o.y + at.y)));
  };
  const click = async (at: Point, button = 1) => {
    activate();
    moveTo(at);
    run('xdotool', 'click', String(button));
    await settle();
  };
  return {
    click,
    clickCentre: async (selector) => click(await centreOf(p, selector)),
    async drag(from, to) {
      activate();
      moveTo(from);
      run('xdotool', 'mousedown', '1');
      for (let i = 1; i <= 8; i++) {
        moveTo({ x: from.x + ((to.x - from.x) * i) / 8, y: from.y + ((to.y - from.y) * i) / 8 });
        await new Promise((r) => setTimeout(r, 30));
      }
      run('xdotool', 'mouseup', '1');
      await settle();
    },
    async key(...keys) {
      activate();
      for (const k of keys) run('xdotool', 'key', '--clearmodifiers', k);
      await settle();
    },
    async keyToPopup(...keys) {
      // the pop-up is a window of its own: it takes keys once it is mapped
      await waitUntil(
        async () => {
          try {
            return run('xdotool', 'search', '--onlyvisible', '--name', '.').split('\n').some((w) => w !== window);
          } catch {
            return false;
          }
        },
        10_000,
        'a pop-up window of the program',
      );
      await new Promise((r) => setTimeout(r, 300));
      for (const k of keys) {
        run('xdotool', 'key', k);
        await new Promise((r) => setTimeout(r, 100));
      }
      await settle();
    },
    async type(text) {
      activate();
      run('xdotool', 'type', '--delay', '20', text);
      await settle();
    },
    grey(x, y, width, height) {
      const o = origin();
      const file = path.join(os.tmpdir(), `vx-grey-${process.pid}-${Date.now()}.gray`);
      const geometry = `${Math.round(width)}x${Math.round(height)}+${Math.round(o.x + x)}+${Math.round(o.y + y)}`;
      run('import', '-window', 'root', '-crop', geometry, '-depth', '8', `gray:${file}`);
      const bytes = readFileSync(file);
      rmSync(file, { force: true });
      const w = Math.round(width);
      return { width: w, height: Math.round(height), at: (px, py) => bytes[py * w + px] };
    },
  };
}

/**
 * The programs of one test file, each on a display of its own with real
 * input; ended after each test.
 */
export function realInputSession() {
  const started: { p: Program; screen: PrivateDisplay }[] = [];
  beforeAll(() => makeFixtures());
  afterEach(async () => {
    for (const { p, screen } of started.splice(0)) {
      await p.kill();
      removeDir(p.dataHome);
      screen.close();
    }
  });
  return {
    async start(args: string[], options: Omit<LaunchOptions, 'args'> = {}): Promise<{ p: Program; input: RealInput; display: string }> {
      const screen = await startPrivateDisplay();
      const p = await launch({ ...options, args, env: { ...options.env, DISPLAY: screen.display } });
      started.push({ p, screen });
      await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
      return { p, input: await realInput(p, screen.display), display: screen.display };
    },
  };
}
