// Real X input for journeys whose fault lived in input (focus, pop-ups under
// the pointer, keys during a dispatch, the mouse's side buttons, the file
// dialogs): xdotool clicks, drags and keys on a program that runs on a
// display of its own, at page coordinates turned into screen coordinates
// through the window's client origin (xwininfo; xdotool's geometry counts
// the frame twice); keys to the program's other windows by their title; and
// what reaches the screen, read back from the display.
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterEach, beforeAll } from 'vitest';
import makeFixtures from '../dicomFixtures.globalSetup';
import { launch, removeDir } from './harness';
import type { LaunchOptions, Program } from './harness';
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

/** Keys and text to one window of the program, which gets the keyboard first. */
export interface KeyInput {
  /** Key names as xdotool spells them: "l", "shift+w", "Escape", "ctrl+a". */
  key(...keys: string[]): Promise<void>;
  /** Text typed as keys. */
  type(text: string): Promise<void>;
}

export interface RealInput extends KeyInput {
  /** A click at a point of the page (left button unless told; 8 and 9 are the side buttons). */
  click(at: Point, button?: number): Promise<void>;
  /** A left click at the centre of the first element that matches the selector. */
  clickCentre(selector: string): Promise<void>;
  /** A drag between two points of the page with a button held (the left one unless told), in steps. */
  drag(from: Point, to: Point, button?: number): Promise<void>;
  /** Keys to a pop-up the program has open (a native list): the window is not raised first, which would close it. */
  keyToPopup(...keys: string[]): Promise<void>;
  /** Another window of the program (a file dialog) once it shows, by its title. */
  window(title: string): Promise<KeyInput>;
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

/** The first visible window whose title matches, once there is one. */
async function windowNamed(run: (command: string, ...args: string[]) => string, title: string, what: string): Promise<string> {
  let id = '';
  await waitUntil(
    async () => {
      try {
        id = run('xdotool', 'search', '--onlyvisible', '--name', title).split('\n')[0];
      } catch {
        id = '';
      }
      return id !== '';
    },
    30_000,
    what,
  );
  return id;
}

/** Real input to a program launched on a display of its own (`privateDisplay`); its main window is raised for input. */
export async function realInput(p: Program): Promise<RealInput> {
  const display = p.display;
  if (!display) throw new Error('real input needs a program on a display of its own (launch it with privateDisplay)');
  const run = (command: string, ...args: string[]) =>
    execFileSync(command, args, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } }).trim();
  const window = await windowNamed(run, '^Velumix$', 'the program window on its display');
  const origin = () => {
    const info = run('xwininfo', '-id', window);
    const read = (name: string) => Number(new RegExp(`Absolute upper-left ${name}:\\s*(-?\\d+)`).exec(info)?.[1] ?? NaN);
    return { x: read('X'), y: read('Y') };
  };
  /** Keys and text to a window, given the keyboard before each. */
  const keysTo = (id: string): KeyInput => ({
    async key(...keys) {
      run('xdotool', 'windowactivate', '--sync', id);
      for (const k of keys) run('xdotool', 'key', '--clearmodifiers', k);
      await settle();
    },
    async type(text) {
      run('xdotool', 'windowactivate', '--sync', id);
      run('xdotool', 'type', '--delay', '20', text);
      await settle();
    },
  });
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
    ...keysTo(window),
    click,
    clickCentre: async (selector) => click(await centreOf(p, selector)),
    async drag(from, to, button = 1) {
      activate();
      moveTo(from);
      run('xdotool', 'mousedown', String(button));
      for (let i = 1; i <= 8; i++) {
        moveTo({ x: from.x + ((to.x - from.x) * i) / 8, y: from.y + ((to.y - from.y) * i) / 8 });
        await new Promise((r) => setTimeout(r, 30));
      }
      run('xdotool', 'mouseup', String(button));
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
    window: async (title) => keysTo(await windowNamed(run, title, `the window "${title}"`)),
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
  const started: Program[] = [];
  beforeAll(() => makeFixtures());
  afterEach(async () => {
    for (const p of started.splice(0)) {
      await p.kill();
      removeDir(p.dataHome);
    }
  });
  return {
    async start(args: string[], options: Omit<LaunchOptions, 'args' | 'privateDisplay'> = {}): Promise<{ p: Program; input: RealInput }> {
      const p = await launch({ ...options, args, privateDisplay: true });
      started.push(p);
      await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
      return { p, input: await realInput(p) };
    },
  };
}
