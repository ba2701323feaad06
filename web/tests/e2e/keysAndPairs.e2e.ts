// The keyboard and the window pair in the real program: keys matched by the
// physical key (also with a Thai layout), and two windows of one pair that
// repeat each other's tool, view switches and scrolling, while a window of
// another pair takes only the hidden-names switch.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import makeFixtures, { fixtureDir } from '../dicomFixtures.globalSetup';
import { launch, removeDir } from './harness';
import type { Program } from './harness';

/** X key codes of the physical keys used here (evdev + 8). */
const keys = { KeyS: 39, KeyW: 25, KeyH: 43, KeyZ: 52, Digit5: 14, Digit6: 15, ArrowDown: 116, ArrowLeft: 113, ArrowRight: 114, Escape: 9, F12: 96 };

const programs: Program[] = [];
beforeAll(() => makeFixtures());
afterEach(async () => {
  for (const p of programs.splice(0)) {
    await p.kill();
    removeDir(p.dataHome);
  }
});

const study = path.join(fixtureDir, 'studies/ct-2022');
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000, interval: 100 });
const app = <T>(p: Program, call: string, label = 'main') => p.eval<T>(`return window.__qmxApp.${call};`, label);

/** Starts the program on a folder; waits for its first image and then for the end of the folder's batch and its placement. */
async function start(args: string[]): Promise<Program> {
  const p = await launch({ args });
  programs.push(p);
  await poll(() => p.eval('return !!window.__qmxApp?.images()[0];')).toBe(true);
  await poll(() => app(p, 'settled()')).toBe(true);
  return p;
}

async function press(p: Program, code: keyof typeof keys, modifiers: string[] = [], label = 'main') {
  const answer = await p.control.request({ op: 'key', label, keycode: keys[code], modifiers });
  if (answer.error) throw new Error(answer.error);
}

/** The W/L line of a cell's corner text. */
const windowLine = (p: Program, cell: number, label = 'main') =>
  p.eval<string | null>(`return document.querySelector('[data-cell="${cell}"] .window-line')?.textContent ?? null;`, label);

/** The index of the image a cell shows. */
const shownIndex = (p: Program, cell: number, label = 'main') => app<number | undefined>(p, `view(${cell})?.index`, label);

/** Collects the link messages of these types that reach a window. */
const recordLink = (p: Program, types: string[], label: string) =>
  p.eval(
    `window.__heard = []; const l = window.__qmxLink.listenLink((m) => { if (${JSON.stringify(types)}.includes(m.type)) window.__heard.push(m); });
     await l.ready; return true;`,
    label,
  );

describe('keyboard with a Thai layout', () => {
  beforeAll(() => execFileSync('setxkbmap', ['th']));
  afterAll(() => execFileSync('setxkbmap', ['us']));

  it('applies CT presets by digit, opens the W/L dialog with Shift+W and steps series with Left and Right', async () => {
    const p = await start([study]);
    await poll(() => windowLine(p, 0)).toMatch(/^W /);
    // The layout is really Thai: the key that carries S on an English keyboard types ห.
    await p.eval(`window.__typed = []; window.addEventListener('keydown', (e) => window.__typed.push([e.code, e.key]), true); return true;`);
    await press(p, 'KeyS');
    expect(await p.eval('return window.__typed;')).toEqual([['KeyS', 'ห']]);

    await press(p, 'Digit5');
    await poll(() => windowLine(p, 0)).toBe('W 350 · L 50');
    await press(p, 'Digit6');
    await poll(() => windowLine(p, 0)).toBe('W 400 · L 50');

    await press(p, 'KeyW', ['shift']);
    await poll(() => p.eval('return !!document.querySelector(".window-dialog");')).toBe(true);
    await press(p, 'Escape');
    await poll(() => p.eval('return !!document.querySelector(".window-dialog");')).toBe(false);

    const series = await app<string[]>(p, 'seriesKeys()');
    expect(await app(p, 'cells()[0]')).toBe(series[0]);
    await press(p, 'ArrowRight');
    await poll(() => app(p, 'cells()[0]')).toBe(series[1]);
    await press(p, 'ArrowLeft');
    await poll(() => app(p, 'cells()[0]')).toBe(series[0]);
  });
});

describe('two windows of one pair', () => {
  it('repeat the tool, the view switches, scrolling and zoom without echo; another pair takes only hidden names, also when it opens later', async () => {
    const p = await start([study]);
    await poll(() => windowLine(p, 0)).toMatch(/^W /);
    expect(await p.invoke('second_window')).toEqual({ ok: null });
    expect(await p.invoke('new_window')).toEqual({ ok: null });
    for (const label of ['second', 'p1']) {
      await p.waitReady(label);
      await p.acceptTerms(label);
      await poll(() => p.eval('return !!window.__qmxApp;', label)).toBe(true);
    }
    await poll(() => windowLine(p, 0, 'second')).toMatch(/^W /);

    // Both slice switches on, as the partner's switch would tell.
    await p.eval(`window.__qmxLink.sendLink({ type: 'sync', slice: true, voi: false }); return true;`, 'main');
    await p.eval(`window.__qmxLink.sendLink({ type: 'sync', slice: true, voi: false }); return true;`, 'second');
    for (const label of ['main', 'second']) await poll(() => app(p, 'sync()', label)).toEqual({ slice: true, voi: false });

    // A tool chosen by its key, and the corner text switched off.
    await press(p, 'KeyZ');
    await poll(() => app(p, 'tool()', 'second')).toBe('zoom');
    await press(p, 'F12');
    await poll(() => app(p, 'viewFlags().text', 'second')).toBe(false);
    await poll(() => windowLine(p, 0, 'second')).toBeNull();
    await press(p, 'F12');
    await poll(() => windowLine(p, 0, 'second')).toMatch(/^W /);

    // Scrolling one window moves the other to the same position; nothing comes back.
    await recordLink(p, ['scroll'], 'main');
    const before = (await shownIndex(p, 0, 'second')) ?? -1;
    await press(p, 'ArrowDown');
    await press(p, 'ArrowDown');
    await poll(() => shownIndex(p, 0, 'main')).toBe(2);
    await poll(() => shownIndex(p, 0, 'second')).toBe(before + 2);
    await new Promise((r) => setTimeout(r, 500));
    expect(await p.eval('return window.__heard;', 'main')).toEqual([]);

    // Zoom 1:1 in one window: the other takes the same zoom.
    const zoomBefore = await app<number>(p, 'view(0).zoom', 'second');
    await press(p, 'KeyZ', ['shift']);
    const zoom = await app<number>(p, 'view(0).zoom', 'main');
    expect(Math.abs(zoom - zoomBefore)).toBeGreaterThan(0.01);
    await poll(() => app<number>(p, 'view(0).zoom', 'second').then((z) => Math.round(z * 1000))).toBe(Math.round(zoom * 1000));

    // The other pair's window kept its tool and view flags, and takes hidden names.
    expect(await app(p, 'tool()', 'p1')).not.toBe('zoom');
    expect(await app(p, 'viewFlags()', 'p1')).toEqual({ text: true, measurements: true, overlays: true });
    await press(p, 'KeyH');
    for (const label of ['second', 'p1']) await poll(() => app(p, 'namesHidden()', label)).toBe(true);

    // A window opened while names are hidden starts hidden.
    expect(await p.invoke('new_window')).toEqual({ ok: null });
    await p.waitReady('p2');
    await p.acceptTerms('p2');
    await poll(() => p.eval('return !!window.__qmxApp && window.__qmxApp.namesHidden();', 'p2')).toBe(true);
  });
});
