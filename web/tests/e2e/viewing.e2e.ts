// Viewing a CT in the real program as a physician does: the wheel scrolls,
// the mouse buttons change W/L and zoom, presets and typed windows apply,
// a user preset is saved and deleted, the right-click menu resets the view
// and picks a tool, a double click maximizes a cell; the tool bar turns,
// flips, inverts, filters and resets the image; Sync W/L carries a window
// to the other cells.
import path from 'node:path';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import makeFixtures, { fixtureDir } from '../dicomFixtures.globalSetup';
import { launch, removeDir } from './harness';
import type { Program } from './harness';

let p: Program;
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000, interval: 100 });
const app = <T>(call: string) => p.eval<T>(`return window.__qmxApp.${call};`);
const study = path.join(fixtureDir, 'studies/ct-2022');

interface View {
  index: number;
  window: { ww: number; wl: number } | null;
  zoom: number;
  scale: number;
}

/** The window has taken its size when the first cell keeps its size for a while. */
async function cellSizeSettled(): Promise<void> {
  const cellSize = () => p.eval<string>(`const r = document.querySelector('.cell[data-cell="0"]').getBoundingClientRect(); return r.width + 'x' + r.height + '@' + r.top;`);
  for (let last = '', same = 0; same < 5; await new Promise((r) => setTimeout(r, 100))) {
    const size = await cellSize();
    same = size === last ? same + 1 : 0;
    last = size;
  }
}

/** Page-side helpers: mouse input on a cell as the browser delivers it. */
const mouse = `
  const target = (cell) => document.querySelector('.cell[data-cell="' + cell + '"] .viewport canvas') || document.querySelector('.cell[data-cell="' + cell + '"] .viewport');
  const point = (el, x, y, extra) => {
    const r = el.getBoundingClientRect();
    return { clientX: r.left + x, clientY: r.top + y, screenX: r.left + x, screenY: r.top + y, bubbles: true, cancelable: true, composed: true, view: window, ...extra };
  };
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  /** Drags in ten steps; gives the camera's scale before and after each step. */
  const drag = async (cell, button, from, dx, dy) => {
    const el = target(cell);
    const r = el.getBoundingClientRect();
    const at = (x, y, extra) => ({ clientX: r.left + x, clientY: r.top + y, screenX: r.left + x, screenY: r.top + y, bubbles: true, cancelable: true, composed: true, view: window, ...extra });
    const buttons = [1, 4, 2][button];
    el.dispatchEvent(new MouseEvent('mousedown', at(from[0], from[1], { button, buttons })));
    const steps = 10;
    const scales = [window.__qmxApp.view(cell).scale];
    for (let i = 1; i <= steps; i++) {
      document.dispatchEvent(new MouseEvent('mousemove', at(from[0] + (dx * i) / steps, from[1] + (dy * i) / steps, { button, buttons })));
      await frame();
      scales.push(window.__qmxApp.view(cell).scale);
    }
    document.dispatchEvent(new MouseEvent('mouseup', at(from[0] + dx, from[1] + dy, { button, buttons: 0 })));
    await frame();
    return scales;
  };
  const pixels = (cell) => {
    const canvas = document.querySelector('.cell[data-cell="' + cell + '"] .viewport canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += data[i];
    return sum;
  };
  const choosePreset = (match) => {
    const select = document.querySelector('.select-btn select');
    const option = [...select.options].find((o) => o.value === match || o.textContent.includes(match));
    select.value = option.value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return option.textContent;
  };
  const presetTexts = () => [...document.querySelectorAll('.select-btn option')].map((o) => o.textContent);
  const typeInto = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const rightClick = async (cell) => {
    const el = target(cell);
    el.dispatchEvent(new MouseEvent('mousedown', point(el, 24, 24, { button: 2, buttons: 2 })));
    document.dispatchEvent(new MouseEvent('mouseup', point(el, 24, 24, { button: 2, buttons: 0 })));
    el.dispatchEvent(new MouseEvent('contextmenu', point(el, 24, 24, { button: 2 })));
  };
  const doubleClick = async (cell) => {
    const el = target(cell);
    for (let i = 0; i < 2; i++) {
      el.dispatchEvent(new MouseEvent('mousedown', point(el, 16, 16, { button: 0, buttons: 1, detail: i + 1 })));
      el.dispatchEvent(new MouseEvent('mouseup', point(el, 16, 16, { button: 0, buttons: 0, detail: i + 1 })));
      el.dispatchEvent(new MouseEvent('click', point(el, 16, 16, { button: 0, detail: i + 1 })));
    }
    el.dispatchEvent(new MouseEvent('dblclick', point(el, 16, 16, { button: 0, detail: 2 })));
    await frame();
  };
  const wheel = async (cell, deltaY) => {
    const el = target(cell);
    el.dispatchEvent(new WheelEvent('wheel', point(el, 20, 20, { deltaY, deltaMode: 0 })));
    await frame();
  };
`;
const inPage = <T>(body: string) => p.eval<T>(`${mouse}\n${body}`);

beforeAll(() => makeFixtures());

afterEach(async () => {
  if (!p) return;
  await p.kill();
  removeDir(p.dataHome);
});

describe('viewing a CT', () => {
  it('a physician scrolls, windows, zooms, chooses presets, types a window, keeps a preset and maximizes', async () => {
    p = await launch({ args: [study], privateDisplay: true });
    await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
    await poll(() => app<(string | null)[]>('images()').then((ids) => typeof ids[0])).toBe('string');
    await poll(() => app('settled()')).toBe(true); // the first image shows before the folder is read to its end and is placed again then
    await cellSizeSettled();

    // The folder opens on its first slice, whatever order its files were read
    // in; the wheel scrolls slice by slice.
    await poll(() => app<View>('view(0)').then((v) => v.index)).toBe(0);
    await inPage('await wheel(0, 100); return true;');
    await poll(() => app<View>('view(0)').then((v) => v.index)).toBe(1);
    await inPage('await wheel(0, 100); return true;');
    await poll(() => app<View>('view(0)').then((v) => v.index)).toBe(2);
    await inPage('await wheel(0, -100); return true;');
    await poll(() => app<View>('view(0)').then((v) => v.index)).toBe(1);

    // The middle button drags W/L, the right button zooms: each step of a
    // downward drag shrinks the camera's scale (a resize of the engine in
    // between may rescale it, so the steps are compared, not the ends).
    const before = await app<View>('view(0)');
    await inPage('await drag(0, 1, [16, 16], 40, 0); return true;');
    const after = await app<View>('view(0)');
    expect(after.window!.ww).toBeGreaterThan(before.window!.ww);
    expect(after.window!.wl).toBeCloseTo(before.window!.wl, 3);
    const scales = await inPage<number[]>('return await drag(0, 2, [16, 16], 0, 40);');
    const zoomedIn = scales.slice(1).filter((scale, i) => scale < scales[i]).length;
    expect(zoomedIn, JSON.stringify(scales)).toBeGreaterThanOrEqual(8);

    // A right drag opens no menu; a right click without a drag does. Its
    // Reset view fits the image again, its tools go on the left button.
    expect(await p.eval('return document.querySelector(".context-menu") === null;')).toBe(true);
    const menuItem = (label: string) =>
      inPage(`await rightClick(0);
        await frame();
        const item = [...document.querySelectorAll('.context-menu .menu-item')].find((b) => b.textContent.includes(${JSON.stringify(label)}));
        if (!item) return false;
        item.click();
        return true;`);
    expect(await menuItem('Reset view')).toBe(true);
    await poll(() => app<View>('view(0)').then((v) => v.scale)).toBeCloseTo(before.scale, 3);
    expect(await p.eval('return document.querySelector(".context-menu") === null;')).toBe(true);
    expect(await menuItem('Length')).toBe(true);
    await poll(() => app('tool()')).toBe('length');

    // A CT preset from the Presets control applies its width and centre.
    expect(await inPage('return choosePreset("Brain");')).toBe('1  Brain (80/40)');
    await poll(() => app<View>('view(0)').then((v) => v.window)).toEqual({ ww: 80, wl: 40 });

    // With the W/L tool, a left drag 40 pixels to the right widens a brain
    // window by the fine step (width / 250 per pixel), not the image's range.
    await p.eval(`[...document.querySelectorAll('[role=radio]')].find((b) => b.textContent === 'W/L').click(); return true;`);
    await poll(() => app('tool()')).toBe('wl');
    const grey = await inPage<number>('return pixels(0);');
    await inPage('await drag(0, 0, [16, 16], 40, 0); return true;');
    // Ten moves of 4 pixels; on a loaded machine the display may merge or
    // drop one, so nine to ten fine steps are taken as right.
    const afterSteps = (n: number) => 80 * (1 + 4 / 250) ** n;
    const widened = await app<View>('view(0)');
    expect(widened.window!.ww).toBeGreaterThan(afterSteps(9) - 0.05);
    expect(widened.window!.ww).toBeLessThan(afterSteps(10) + 0.05);
    expect(widened.window!.wl).toBeCloseTo(40, 3);
    await poll(() => inPage<number>('return pixels(0);')).not.toBe(grey);

    // The W/L dialog opened from the Presets control applies typed values.
    await inPage('choosePreset("custom"); return true;');
    await poll(() => p.eval('return !!document.querySelector(".window-dialog");')).toBe(true);
    await inPage(`const [level, width] = document.querySelectorAll('.window-dialog input');
      typeInto(level, '50'); typeInto(width, '350');
      await frame();
      document.querySelector('.window-dialog button[type=submit]').click();
      return true;`);
    await poll(() => app<View>('view(0)').then((v) => v.window)).toEqual({ ww: 350, wl: 50 });
    expect(await p.eval('return !!document.querySelector(".window-dialog");')).toBe(false);

    // A user preset saved is listed, and deleted again.
    await inPage('choosePreset("save"); return true;');
    await poll(() => app<{ label: string } | null>('prompt()').then((q) => q?.label)).toBe('ชื่อ preset (W/L ที่เห็นตอนนี้ · ใช้กับภาพ CT)');
    await inPage(`typeInto(document.querySelector('.modal input'), 'Soft tissue'); await frame();
      document.querySelector('.modal button[type=submit]').click(); return true;`);
    await poll(() => app('status()')).toBe('บันทึก preset "Soft tissue" แล้ว · อยู่ในเมนู Presets');
    await poll(() => inPage<string[]>('return presetTexts();')).toEqual(expect.arrayContaining(['    Soft tissue (350/50)', '✕ ลบ Soft tissue']));
    await inPage('choosePreset("del:0"); return true;');
    await poll(() => inPage<string[]>('return presetTexts().filter((t) => t.includes("Soft tissue"));')).toEqual([]);

    // A double click maximizes the cell, and another restores the grid.
    await inPage('await doubleClick(0); return true;');
    await poll(() => app('maximized()')).toBe(0);
    expect(await p.eval('return document.querySelector(".grid").className;')).toContain('maximized');
    await new Promise((r) => setTimeout(r, 500));
    await inPage('await doubleClick(0); return true;');
    await poll(() => app('maximized()')).toBeNull();
  });

  it('the tool bar turns, flips, inverts and filters the image, the corner letters and text follow, and Reset brings the first picture back', async () => {
    p = await launch({ args: [study], privateDisplay: true });
    await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
    await poll(() => app('settled()')).toBe(true);
    const markers = () => p.eval<string[]>(`return [...document.querySelectorAll('.cell[data-cell="0"] .marker')].map((m) => m.textContent);`);
    const press = (label: string) =>
      p.eval<boolean>(`const b = [...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === ${JSON.stringify(label)});
        if (!b || b.disabled) return false;
        b.click();
        return true;`);
    const cornerText = () => p.eval<string>(`return document.querySelector('.cell[data-cell="0"] .corner.br')?.textContent ?? '';`);

    // An axial slice: anterior up, the patient's left on the screen's right.
    await poll(markers).toEqual(['A', 'L', 'P', 'R']);
    await cellSizeSettled();
    const first = await inPage<number>('await frame(); return pixels(0);');

    // A quarter turn to the right, then a left-right flip.
    expect(await press('Rotate')).toBe(true);
    await poll(markers).toEqual(['R', 'A', 'L', 'P']);
    expect(await press('Flip')).toBe(true);
    await poll(markers).toEqual(['R', 'P', 'L', 'A']);

    // Invert changes the picture; a filter is named in the corner text.
    const turned = await inPage<number>('return pixels(0);');
    expect(await press('Invert')).toBe(true);
    await poll(() => inPage<number>('return pixels(0);')).not.toBe(turned);
    expect(await inPage('return choosePreset("f:sharpen");')).toContain('Sharpen');
    await poll(cornerText).toContain('Sharpen');

    // Reset: no filter, no inversion, no turn or flip; the first picture again.
    expect(await press('Reset')).toBe(true);
    await poll(markers).toEqual(['A', 'L', 'P', 'R']);
    await poll(cornerText).not.toContain('Sharpen');
    await poll(() => inPage<number>('return pixels(0);')).toBe(first);
  });

  it('with Sync W/L on, a preset chosen for one cell sets the window of the other cells; off, each keeps its own', async () => {
    p = await launch({ args: [path.join(fixtureDir, 'studies/ct-2024')], privateDisplay: true });
    await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
    await poll(() => app<(string | null)[]>('images()').then((ids) => ids.filter(Boolean).length)).toBeGreaterThanOrEqual(2);
    await poll(() => app('settled()')).toBe(true);
    const windowOf = (cell: number) => app<View | null>(`view(${cell})`).then((v) => v?.window ?? null);
    const syncWl = () =>
      p.eval<boolean>(`const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Sync W/L');
        if (!b || b.disabled) return false;
        b.click();
        return true;`);

    expect(await syncWl()).toBe(true);
    await poll(() => app('sync()')).toEqual({ slice: false, voi: true });
    expect(await inPage('return choosePreset("Brain");')).toContain('Brain (80/40)');
    await poll(() => windowOf(0)).toEqual({ ww: 80, wl: 40 });
    await poll(() => windowOf(1)).toEqual({ ww: 80, wl: 40 });

    expect(await syncWl()).toBe(true);
    await poll(() => app('sync()')).toEqual({ slice: false, voi: false });
    expect(await inPage('return choosePreset("Bone");')).toContain('Bone');
    await poll(() => windowOf(0)).toEqual({ ww: 2700, wl: 900 });
    expect(await windowOf(1)).toEqual({ ww: 80, wl: 40 });
  });

  it('at the smallest window size keeps every tool bar control above the stage and the two-patient alert whole', async () => {
    p = await launch({ args: [study], privateDisplay: true });
    await poll(() => p.eval('return !!window.__qmxApp && window.__qmxApp.cells()[0] !== null;')).toBe(true);
    await p.drop('main', [path.join(fixtureDir, 'thai/latin1.dcm')]);
    await poll(() => app<{ choices: string[] } | null>('prompt()').then((q) => q?.choices)).toEqual(['together', 'close']);
    await p.eval(`document.querySelectorAll('.modal button')[1].click(); return true;`);
    await poll(() => app<unknown[]>('studies()').then((s) => s.length)).toBe(2);
    await p.resize('main', 800, 560);
    await poll(() => p.eval('return [innerWidth, innerHeight];')).toEqual([800, 560]);

    const layout = await p.eval<{ outside: string[]; belowStage: string[]; alert: { whole: boolean; inside: boolean }; rightOutside: string[] }>(`
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
      const name = (el) => el.textContent.trim() || el.title;
      const stageTop = document.querySelector('.stage').getBoundingClientRect().top;
      const controls = [...document.querySelectorAll('.toolbar button, .toolbar .select-btn')];
      const alert = [...document.querySelectorAll('.statusbar .other-patient')].find((a) => a.textContent.includes('คนไข้ 2 คน'));
      const box = alert.getBoundingClientRect();
      return {
        outside: controls.filter((c) => !inside(c.getBoundingClientRect())).map(name),
        belowStage: controls.filter((c) => c.getBoundingClientRect().bottom > stageTop).map(name),
        alert: { whole: alert.scrollWidth <= alert.clientWidth, inside: inside(box) },
        rightOutside: [...document.querySelectorAll('.status-right > *')].filter((c) => !inside(c.getBoundingClientRect())).map(name),
      };`);
    expect(layout).toEqual({ outside: [], belowStage: [], alert: { whole: true, inside: true }, rightOutside: [] });
  });
});
