// The keyboard and the window pair in the real program: keys matched by the
// physical key (also with a Thai layout), and two windows of one pair that
// repeat each other's tool, view switches and scrolling, while a window of
// another pair takes only the hidden-names switch.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import type { Program } from './harness';
import { app, openedAndStill, poll, programSession } from './programSession';

/** X key codes of the physical keys used here (evdev + 8). */
const keys = { KeyX: 53, KeyK: 45, KeyS: 39, KeyW: 25, KeyH: 43, KeyZ: 52, Digit5: 14, Digit6: 15, ArrowDown: 116, ArrowLeft: 113, ArrowRight: 114, Escape: 9, F12: 96 };

const { start } = programSession();
const study = path.join(fixtureDir, 'studies/ct-2022');

/** Starts on a folder; waits for its first image and then for the end of the folder's batch and its placement. */
async function startSettled(args: string[]): Promise<Program> {
  const p = await start(args);
  await openedAndStill(p);
  return p;
}

async function press(p: Program, code: keyof typeof keys, modifiers: string[] = [], label = 'main') {
  const answer = await p.control.request({ op: 'key', label, keycode: keys[code], modifiers });
  if (answer.error) throw new Error(answer.error);
}

/** The W/L line of a cell's corner text. */
const windowLine = (p: Program, cell: number, label = 'main') =>
  p.eval<string | null>(`return document.querySelector('.cell[data-cell="${cell}"] .window-line')?.textContent ?? null;`, label);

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

  it('applies CT presets by digit, opens the W/L dialog with Shift+W, steps series with Left and Right and switches the study bar', async () => {
    const p = await startSettled([study]);
    await poll(() => windowLine(p, 0)).toMatch(/^W /);
    // The whole folder is in before the keys: the rest of the series arriving shows it afresh.
    await poll(() => app(p, 'reading()')).toBeNull();
    // The layout is really Thai: the key that carries K on an English keyboard types า.
    await p.eval(`window.__typed = []; window.addEventListener('keydown', (e) => window.__typed.push([e.code, e.key]), true); return true;`);
    await press(p, 'KeyK');
    expect(await p.eval('return window.__typed;')).toEqual([['KeyK', 'า']]);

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

    // The key that carries S (ห here) switches the study bar.
    const collapsed = () => p.eval<boolean | null>(`return document.querySelector('.study-bar')?.classList.contains('collapsed') ?? null;`);
    const before = await collapsed();
    expect(before).not.toBeNull();
    await press(p, 'KeyS');
    await poll(collapsed).toBe(!before);
  });
});

describe('two windows of one pair', () => {
  it('repeat the tool, the view switches, scrolling, zoom and the linked cursor without echo; another pair takes only hidden names, also when it opens later', async () => {
    const p = await startSettled([study]);
    await poll(() => windowLine(p, 0)).toMatch(/^W /);
    expect(await p.invoke('second_window')).toEqual({ ok: null });
    expect(await p.invoke('new_window')).toEqual({ ok: null });
    for (const label of ['second', 'p1']) {
      await p.waitReady(label);
      await p.acceptTerms(label);
      await poll(() => p.eval('return !!window.__qmxApp;', label)).toBe(true);
    }
    await poll(() => windowLine(p, 0, 'second')).toMatch(/^W /);
    for (const label of ['main', 'second']) await poll(() => app(p, 'reading()', label)).toBeNull();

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

    // The linked cursor: a press in one window moves the other to the slice of that point.
    for (const label of ['main', 'second']) await p.eval(`window.__qmxLink.sendLink({ type: 'sync', slice: false, voi: false }); return true;`, label);
    for (const label of ['main', 'second']) await poll(() => app(p, 'sync()', label)).toEqual({ slice: false, voi: false });
    await press(p, 'ArrowDown', [], 'second');
    await poll(() => shownIndex(p, 0, 'second')).toBe(before + 3);
    await press(p, 'KeyX');
    await poll(() => app(p, 'tool()', 'main')).toBe('cursor');
    await p.eval(
      `const el = document.querySelector('.cell[data-cell="0"] .viewport'); const r = el.getBoundingClientRect();
       const at = { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true, view: window };
       el.querySelector('canvas').dispatchEvent(new MouseEvent('mousedown', { ...at, button: 0, buttons: 1 }));
       document.dispatchEvent(new MouseEvent('mouseup', { ...at, button: 0, buttons: 0 }));
       return true;`,
    );
    await poll(() => shownIndex(p, 0, 'second')).toBe(2);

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
