// MPR and 3D in the real program: a generated CT with two bright rods shows
// each where it belongs in the three planes; the tool bar's tools, Delete and
// the mouse buttons act on the planes; a MIP slab gathers what lies in front
// of and behind a plane; the 3D view opens, its presets change what it
// shows and a saved view comes back with its preset; a surface is
// written only from the fully loaded volume and is watertight.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Program } from './harness';
import { launchWithSeries, writeSeries } from './seriesFixture';

let program: Program;
let dir: string;
let close: () => Promise<void>;
const poll = <T>(read: () => Promise<T>, timeout = 30_000) => expect.poll(read, { timeout, interval: 100 });

// 64 × 64 × 40 soft tissue (40 HU); rod A along z at x 15..17, y 30..34; rod B along x at y 10..12, slices 18..22.
const rods = (x: number, y: number, k: number) => {
  const a = x >= 15 && x <= 17 && y >= 30 && y <= 34;
  const b = y >= 10 && y <= 12 && k >= 18 && k <= 22;
  return 1024 + (a || b ? 1500 : 40);
};

beforeAll(async () => {
  ({ program, dir, close } = await launchWithSeries('vx-e2e-mpr-', (d) => writeSeries(path.join(d, 'ct'), { slices: 40, size: 64, spacing: 1, step: 1, value: rods })));
});

afterAll(() => close?.());

const mprButton = `[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'MPR')`;

/** Where the bright pixels of each plane lie, as fractions of the drawn volume's box, how many there are, and the plane's left letter. */
const planeFeatures = () =>
  program.eval<Record<string, { box: number[]; cols: number[]; rows: number[]; bright: number; left: string }>>(`
    const out = {};
    for (const cell of document.querySelectorAll('.mpr-cell')) {
      const canvas = cell.querySelector('canvas');
      const c = document.createElement('canvas');
      c.width = canvas.width; c.height = canvas.height;
      const g = c.getContext('2d');
      g.drawImage(canvas, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let x0 = 1e9, x1 = -1, y0 = 1e9, y1 = -1;
      const bright = [];
      for (let y = 0; y < c.height; y++) for (let x = 0; x < c.width; x++) {
        const v = d[(y * c.width + x) * 4];
        if (v > 40) { x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y); }
        if (v > 240) bright.push([x, y]);
      }
      const w = x1 - x0 + 1, h = y1 - y0 + 1;
      const cols = [...new Set(bright.map(([x]) => Math.round(((x - x0) / w) * 20) / 20))].sort((a, b) => a - b);
      const rows = [...new Set(bright.map(([, y]) => Math.round(((y - y0) / h) * 20) / 20))].sort((a, b) => a - b);
      out[cell.querySelector('.mpr-label').textContent] = { box: [w, h], cols, rows, bright: bright.length, left: cell.querySelector('.marker.left')?.textContent ?? '' };
    }
    return out;`);

describe('MPR', () => {
  it('shows each rod where it lies in the axial, coronal and sagittal planes', async () => {
    expect(await program.eval(`return ${mprButton}.disabled;`)).toBe(false);
    await program.eval(`${mprButton}.click(); return true;`);
    await poll(() => program.eval<number>(`return document.querySelectorAll('.mpr-cell canvas').length;`)).toBe(3);
    await poll(() => program.eval<string>(`return document.querySelector('.mpr-title').textContent;`)).not.toMatch(/กำลังสร้าง/);
    await poll(() => program.eval<string>(`return document.querySelector('.mpr-view').dataset.loaded;`)).toBe('40/40');
    // the planes redraw as the last slices arrive
    await poll(async () => {
      const f = await planeFeatures();
      return f.Axial?.cols.length === 21 && f.Coronal?.rows.length === 21 && f.Sagittal?.cols.length > 0;
    }).toBe(true);
    const planes = await planeFeatures();
    // Axial (middle slice): rod B runs across at y 10..12 of 64, rod A is a dot at x 15..17.
    expect(Math.min(...planes.Axial.rows)).toBeCloseTo(0.15, 1);
    expect(planes.Axial.cols.length).toBe(21);
    // Coronal (through y 32): rod A runs top to bottom at x 15..17; the patient's right is on the left.
    expect(planes.Coronal.left).toBe('R');
    expect(planes.Coronal.cols.every((c) => c >= 0.2 && c <= 0.3)).toBe(true);
    expect(planes.Coronal.rows.length).toBe(21);
    // Sagittal (through x 32): rod B is a dot at y 10..12 (anterior) and the middle slices.
    const anterior = planes.Sagittal.left === 'A' ? 0.17 : 0.81;
    expect(planes.Sagittal.cols.every((c) => Math.abs(c - anterior) <= 0.06)).toBe(true);
    expect(planes.Sagittal.rows.every((r) => r >= 0.35 && r <= 0.6)).toBe(true);
  });

  it("measures on a plane with the tool bar tool and deletes it with the tool bar Delete; the right button zooms; presets set the planes' window", async () => {
    const click = (label: string) =>
      program.eval<boolean>(`const b = [...document.querySelectorAll('.toolbar button')].find((x) => x.textContent.trim() === ${JSON.stringify(label)});
        if (!b || b.disabled) return false; b.click(); return true;`);
    /** Drags on the axial plane from and to fractions of its size. */
    const dragOnAxial = (button: number, from: number[], to: number[]) =>
      program.eval(`const el = document.querySelector('.mpr-cell .mpr-viewport');
        const r = el.getBoundingClientRect();
        const at = (f) => ({ clientX: r.left + f[0] * r.width, clientY: r.top + f[1] * r.height });
        const a = at(${JSON.stringify(from)}), b = at(${JSON.stringify(to)});
        const buttons = [1, 4, 2][${button}];
        const ev = (type, pos, held) => new MouseEvent(type, { ...pos, screenX: pos.clientX, screenY: pos.clientY, bubbles: true, cancelable: true, composed: true, button: ${button}, buttons: held, view: window });
        el.querySelector('canvas').dispatchEvent(ev('mousedown', a, buttons));
        await new Promise((r) => setTimeout(r, 30));
        // each step drawn before the next, as a hand moves
        const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        for (let i = 1; i <= 6; i++) {
          const t = i / 6;
          document.dispatchEvent(ev('mousemove', { clientX: a.clientX + t * (b.clientX - a.clientX), clientY: a.clientY + t * (b.clientY - a.clientY) }, buttons));
          await frame();
        }
        document.dispatchEvent(ev('mouseup', b, 0));
        await new Promise((r) => setTimeout(r, 50));
        return true;`);
    const lengths = () => program.eval<number>(`return window.__qmxMeasure.list().filter((m) => m.toolName === 'Length').length;`);
    const axialText = () =>
      program.eval<string[]>(`return [...document.querySelectorAll('.mpr-cell')][0].querySelectorAll('svg text tspan').length
        ? [...[...document.querySelectorAll('.mpr-cell')][0].querySelectorAll('svg text tspan')].map((t) => t.textContent) : [];`);

    // The right button zooms the plane as the preferences say (the rods grow).
    const bright = async () => (await planeFeatures()).Axial.bright;
    const before = await bright();
    // (away from the crosshair's lines through the middle)
    await dragOnAxial(2, [0.75, 0.7], [0.75, 0.75]);
    // (a failure shows the axial plane's features)
    await poll(async () => {
      const axial = (await planeFeatures()).Axial;
      return axial.bright > before * 1.2 ? true : JSON.stringify({ before, ...axial });
    }).toBe(true);

    expect(await click('Length')).toBe(true);
    await poll(() => program.eval<string>('return window.__qmxApp.tool();')).toBe('length');
    await dragOnAxial(0, [0.2, 0.75], [0.4, 0.75]);
    await poll(lengths).toBe(1);
    // The stack's own text: millimetres with one decimal.
    await poll(axialText).toEqual([expect.stringMatching(/^\d+\.\d mm$/)]);

    expect(await click('Delete')).toBe(true);
    await poll(() => program.eval<string>('return window.__qmxApp.status();')).toBe('ลบเส้นที่วัดบนภาพนี้หมดแล้ว');
    expect(await lengths()).toBe(0);
    expect(await click('Scroll')).toBe(true);

    // A W/L preset of the tool bar sets the window of every plane.
    await program.eval(`const select = document.querySelector('.select-btn select');
      const option = [...select.options].find((o) => o.textContent.includes('Brain'));
      select.value = option.value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    await poll(() => program.eval<string[]>(`return [...document.querySelectorAll('.mpr-cell .mpr-corner')].map((c) => c.textContent);`)).toEqual(
      Array(3).fill(expect.stringContaining('W 80 · L 40')),
    );
  });

  it('shows a MIP slab: the coronal plane gains the rod 21 mm in front of it, and loses it again back to Normal', async () => {
    const header = (label: string) => `[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent === ${JSON.stringify(label)})`;
    const coronalCols = async () => (await planeFeatures()).Coronal.cols;
    // Normal: only rod A crosses the coronal plane through y 32.
    expect((await coronalCols()).every((c) => c >= 0.2 && c <= 0.3)).toBe(true);
    await program.eval(`${header('MIP')}.click(); return true;`);
    const thickness = `document.querySelector('[aria-label="ความหนา slab"]')`;
    await poll(() => program.eval<boolean>(`return ${thickness}.disabled;`)).toBe(false);
    await program.eval(`const s = ${thickness};
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, '50');
      s.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    await poll(() => program.eval<string[]>(`return [...document.querySelectorAll('.mpr-cell .mpr-slab-note')].map((n) => n.textContent);`)).toEqual(Array(3).fill('MIP 50 mm'));
    // Rod B (y 10..12, all across x) lies within the 50 mm slab: it runs the plane's whole width.
    await poll(async () => (await coronalCols()).length).toBe(21);
    await program.eval(`${header('Normal')}.click(); return true;`);
    await poll(async () => (await coronalCols()).every((c) => c >= 0.2 && c <= 0.3)).toBe(true);
    expect(await program.eval<number>(`return document.querySelectorAll('.mpr-slab-note').length;`)).toBe(0);
  });

  it('opens 3D and writes a watertight bone surface of the loaded volume', async () => {
    await program.eval(`[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent === '3D').click(); return true;`);
    await poll(() => program.eval<boolean>(`return !!document.querySelector('.mpr-3d canvas');`)).toBe(true);
    const stl = '[aria-label="Export STL"]';
    await poll(() => program.eval<boolean>(`return document.querySelector('${stl}').disabled;`)).toBe(false);
    const file = path.join(dir, 'bone.stl');
    await program.control.request({ op: 'dialog', answer: file });
    await program.eval(`const s = document.querySelector('${stl}');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'bone');
      s.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    await poll(() => program.eval<string>('return window.__qmxApp.status();')).toMatch(/^บันทึก STL แล้ว: [\d,]+ สามเหลี่ยม · \d+\.\d MB$/);
    expect(existsSync(file)).toBe(true);
    const report = execFileSync('admesh', [file]).toString();
    expect(report).toMatch(/Total disconnected facets\s*:\s*0\s+0/);
    // the two rods
    expect(report).toMatch(/Number of parts\s*:\s*2\b/);
    expect(Number(/Volume\s*:\s*([-\d.]+)/.exec(report)?.[1])).toBeGreaterThan(0);
  });

  it('changes the 3D preset and brings a saved view back with its preset', async () => {
    const label = () => program.eval<string>(`return document.querySelector('.mpr-3d .mpr-label').textContent;`);
    /** The summed brightness of the 3D view's picture. */
    const brightness = () =>
      program.eval<number>(`const canvas = document.querySelector('.mpr-3d canvas');
        const c = document.createElement('canvas');
        c.width = canvas.width; c.height = canvas.height;
        const g = c.getContext('2d');
        g.drawImage(canvas, 0, 0);
        const d = g.getImageData(0, 0, c.width, c.height).data;
        let sum = 0;
        for (let i = 0; i < d.length; i += 4) sum += d[i] + d[i + 1] + d[i + 2];
        return sum;`);
    expect(await label()).toBe('3D · Bone');
    // (the rods show, once the rasterizer has drawn them: the page does not wait for it)
    await poll(brightness).toBeGreaterThan(0);
    const bone = await brightness();
    await program.eval(`[...document.querySelectorAll('.mpr-header button')].find((b) => b.textContent === 'Save view').click(); return true;`);
    await poll(() => program.eval<string[]>(`return [...document.querySelectorAll('.mpr-header button.chip')].map((b) => b.textContent);`)).toEqual(['1']);
    await program.eval(`const s = document.querySelector('[aria-label="3D preset"]');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'CT-Soft-Tissue');
      s.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    // The page answers while the rasterizer draws the new preset: its timers run on time.
    const late = await program.eval<number>('const t = performance.now(); await new Promise((r) => setTimeout(r, 20)); return performance.now() - t - 20;');
    expect(late).toBeLessThan(500);
    await poll(label).toBe('3D · Soft tissue');
    // The soft tissue around the rods now shows.
    await poll(brightness).toBeGreaterThan(bone * 1.5);
    await program.eval(`document.querySelector('.mpr-header button.chip').click(); return true;`);
    await poll(label).toBe('3D · Bone');
    await poll(async () => Math.abs((await brightness()) - bone)).toBeLessThan(bone * 0.05);
  });

  it('closes on Escape and gives the tool back', async () => {
    // The physical Escape key (X keycode 9), as the keyboard map matches keys by their code.
    const answer = await program.control.request({ op: 'key', label: 'main', keycode: 9, modifiers: [] });
    expect(answer.error).toBeUndefined();
    await poll(() => program.eval<boolean>(`return !!document.querySelector('.mpr-view');`)).toBe(false);
  });
});
