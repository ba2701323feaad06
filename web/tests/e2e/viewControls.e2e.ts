// View controls in the real program: the view menu and its keys hide and
// show the measurements and the DICOM overlays, the right-click menu takes a
// calibration off again, and the study bar's Sync view makes the cells of
// one window scroll and zoom together.
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { syntheticDicom } from '../../src/testing/syntheticDicom';
import { clickBarTool } from './cellActions';
import type { Program } from './harness';
import { answerText, app, openedAndStill, poll, programSession } from './programSession';

const { start, folder } = programSession({ privateDisplay: true });

const size = 64;
/** The square the overlay plane covers, in pixels. */
const overlaySquare = { from: 16, to: 48 };

/**
 * A folder with one generated study: `series` axial series of `slices`
 * slices each, at the same positions (one frame of reference), of even
 * grey; the slices of the first series carry an overlay square.
 */
function study(prefix: string, series: number, slices: number): string {
  const dir = folder(prefix);
  for (let s = 1; s <= series; s++) {
    for (let k = 0; k < slices; k++) {
      // Even grey with one bright corner pixel: an overlay is drawn in the image's brightest value.
      const pixels = new Uint16Array(size * size).fill(1024 + 20 * s);
      pixels[0] = 1024 + 1000;
      const file = syntheticDicom({
        rows: size,
        columns: size,
        pixels,
        rescale: { slope: 1, intercept: -1024 },
        windows: [{ center: 40, width: 400 }],
        studyUID: '2.25.7101',
        seriesUID: `2.25.7101.${s}`,
        sopUID: `2.25.7101.${s}.${k + 1}`,
        seriesNumber: s,
        instanceNumber: k + 1,
        position: [0, 0, -2 * k],
        pixelSpacing: 1,
        thickness: 2,
        overlay:
          s === 1
            ? {
                rows: size,
                columns: size,
                origin: [1, 1],
                bits: (r, c) => r >= overlaySquare.from && r < overlaySquare.to && c >= overlaySquare.from && c < overlaySquare.to,
              }
            : undefined,
      });
      writeFileSync(path.join(dir, `${s}-${String(k + 1).padStart(3, '0')}.dcm`), file);
    }
  }
  return dir;
}

/** Starts on a folder and waits for its images to be placed for good. */
async function startSettled(dir: string): Promise<Program> {
  const p = await start([dir]);
  await openedAndStill(p);
  return p;
}

/** Page-side helpers: mouse input on a cell as the browser delivers it, and what the cell shows. */
const helpers = `
  const canvasOf = (cell) => document.querySelector('.cell[data-cell="' + cell + '"] .viewport canvas');
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const at = (el, fx, fy, extra) => {
    const r = el.getBoundingClientRect();
    const x = r.left + fx * r.width, y = r.top + fy * r.height;
    return { clientX: x, clientY: y, screenX: x, screenY: y, bubbles: true, cancelable: true, composed: true, view: window, ...extra };
  };
  /** Drags over a cell in eight steps between points given as fractions of its size; button 1 middle, 2 right, 4 forward. */
  const drag = async (cell, button, from, to) => {
    const el = canvasOf(cell);
    const buttons = { 0: 1, 1: 4, 2: 2, 4: 16 }[button];
    el.dispatchEvent(new MouseEvent('mousedown', at(el, from[0], from[1], { button, buttons })));
    await frame();
    for (let i = 1; i <= 8; i++) {
      const t = i / 8;
      document.dispatchEvent(new MouseEvent('mousemove', at(el, from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), { button, buttons })));
      await frame();
    }
    await frame();
    document.dispatchEvent(new MouseEvent('mouseup', at(el, to[0], to[1], { button, buttons: 0 })));
    await frame();
    await frame();
    return true;
  };
  const rightClick = async (cell) => {
    const el = canvasOf(cell);
    el.dispatchEvent(new MouseEvent('mousedown', at(el, 0.1, 0.1, { button: 2, buttons: 2 })));
    document.dispatchEvent(new MouseEvent('mouseup', at(el, 0.1, 0.1, { button: 2, buttons: 0 })));
    el.dispatchEvent(new MouseEvent('contextmenu', at(el, 0.1, 0.1, { button: 2 })));
    await frame();
  };
  const wheel = async (cell, deltaY) => {
    const el = canvasOf(cell);
    el.dispatchEvent(new WheelEvent('wheel', at(el, 0.5, 0.5, { deltaY, deltaMode: 0 })));
    await frame();
    return true;
  };
  /** The sum of the red samples the cell's canvas shows. */
  const brightness = (cell) => {
    const canvas = canvasOf(cell);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += data[i];
    return sum;
  };
  /** Clicks the menu item of an open menu whose text holds this label. */
  const chooseItem = (menu, label) => {
    const item = [...document.querySelectorAll(menu + ' .menu-item')].find((b) => b.textContent.includes(label));
    if (!item || item.disabled) return false;
    item.click();
    return true;
  };
`;
const inPage = <T>(p: Program, body: string) => p.eval<T>(`${helpers}\n${body}`);

/** The text lines of the measurement text boxes shown in cell 0. */
const texts = (p: Program) =>
  p.eval<string[]>(
    `return [...document.querySelectorAll('.cell[data-cell="0"] svg text')].flatMap((t) => [...t.querySelectorAll('tspan')].map((s) => s.textContent)).filter(Boolean);`,
  );

/** Draws a length across cell 0 with the forward side button and waits for its text. */
async function drawLength(p: Program): Promise<string> {
  await inPage(p, 'return await drag(0, 4, [0.3, 0.5], [0.7, 0.5]);');
  await poll(() => texts(p).then((t) => t.length === 1 && /mm$/.test(t[0]))).toBe(true);
  // Read once the throttled statistics refresh after the last move has drawn.
  let last = '';
  await poll(async () => {
    await p.eval('await new Promise((r) => setTimeout(r, 150)); await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
    const [now] = await texts(p);
    const same = now === last;
    last = now;
    return same;
  }).toBe(true);
  return last;
}

const number = (text: string) => Number(/-?[0-9.]+/.exec(text)?.[0]);

/** X key code of F12 (evdev + 8). */
const f12 = 96;

async function pressF12(p: Program, modifiers: string[]): Promise<void> {
  const answer = await p.control.request({ op: 'key', label: 'main', keycode: f12, modifiers });
  if (answer.error) throw new Error(answer.error);
}

/** Opens the study bar's view menu (when closed) and clicks the row with this label. */
const viewMenuRow = (p: Program, label: string) =>
  inPage<boolean>(
    p,
    `if (!document.querySelector('.view-menu')) {
       [...document.querySelectorAll('.bar-tools button[aria-haspopup=menu]')].find((b) => b.textContent.startsWith('แสดง')).click();
       await frame();
     }
     return chooseItem('.view-menu', ${JSON.stringify(label)});`,
  );

describe('view controls', () => {
  it('hides a drawn length and shows it again from the view menu and Alt+F12, and switches the DICOM overlay with Ctrl+Shift+F12 and the menu', async () => {
    const p = await startSettled(study('vx-e2e-view-', 1, 2));
    const length = await drawLength(p);

    // The menu's row hides the measurements, its key shows them again.
    await poll(() => viewMenuRow(p, 'เส้นวัด')).toBe(true);
    await poll(() => app(p, 'viewFlags().measurements')).toBe(false);
    await poll(() => texts(p)).toEqual([]);
    await pressF12(p, ['alt']);
    await poll(() => app(p, 'viewFlags().measurements')).toBe(true);
    await poll(() => texts(p)).toEqual([length]);

    // The overlay square is burned in bright: off, the picture darkens; on, it is back.
    const shown = await inPage<number>(p, 'return brightness(0);');
    await pressF12(p, ['control', 'shift']);
    await poll(() => app(p, 'viewFlags().overlays')).toBe(false);
    await poll(() => inPage<number>(p, 'return brightness(0);')).toBeLessThan(shown);
    await poll(() => viewMenuRow(p, 'DICOM overlay')).toBe(true);
    await poll(() => app(p, 'viewFlags().overlays')).toBe(true);
    await poll(() => inPage<number>(p, 'return brightness(0);')).toBe(shown);
  });

  it("takes a calibration by known length off again with the right-click menu's Remove calibration", async () => {
    const p = await startSettled(study('vx-e2e-calib-', 1, 2));
    const before = await drawLength(p);

    // Nothing to remove before a calibration.
    await inPage(p, 'await rightClick(0); return true;');
    await poll(() => p.eval<boolean>('return !!document.querySelector(".context-menu");')).toBe(true);
    expect(await p.eval<boolean>(`return [...document.querySelectorAll('.context-menu .menu-item')].some((b) => b.textContent.includes('Remove calibration'));`)).toBe(false);
    await p.eval(`document.querySelector('.context-menu').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true })); return true;`);
    await poll(() => p.eval<boolean>('return !document.querySelector(".context-menu");')).toBe(true);

    expect(await p.eval<boolean>(`const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Calibrate'); if (!b || b.disabled) return false; b.click(); return true;`)).toBe(true);
    await poll(() => app<{ label: string } | null>(p, 'prompt()').then((q) => q?.label ?? '')).toContain('ความยาวจริงกี่ mm?');
    const real = (number(before) * 2).toFixed(1);
    await answerText(p, real);
    await poll(() => texts(p).then((t) => number(t[0] ?? ''))).toBe(Number(real));

    await inPage(p, 'await rightClick(0); return true;');
    await poll(() => inPage<boolean>(p, `return chooseItem('.context-menu', 'Remove calibration');`)).toBe(true);
    await poll(() => app<string>(p, 'status()')).toBe('ลบค่า calibrate ของภาพนี้แล้ว: กลับไปใช้ขนาดจากไฟล์');
    await poll(() => texts(p)).toEqual([before]);
  });

  it('with Sync view on, a scroll and a zoom in one cell move the other cell of the study; off, the other cell stays', async () => {
    const p = await startSettled(study('vx-e2e-sync-', 2, 6));
    const barButton = (label: string) => clickBarTool(p, label);
    type View = { index: number; zoom: number };
    const view = (cell: number) => app<View | null>(p, `view(${cell})`);
    const index = (cell: number) => view(cell).then((v) => v?.index ?? null);
    const zoom = (cell: number) => view(cell).then((v) => (v ? Math.round(v.zoom * 1000) : null));

    await poll(() => barButton('1×2')).toBe(true);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c.length === 2 && c[0] !== null && c[1] !== null && c[0] !== c[1])).toBe(true);
    await poll(() => app(p, 'settled()')).toBe(true);
    const first = (await index(0))!;
    // Two slices on, away from the series' ends, and one more after that.
    const way = first < 3 ? 1 : -1;

    expect(await barButton('Sync view')).toBe(true);
    await poll(() => app(p, 'sync()')).toEqual({ slice: true, voi: false });
    await inPage(p, `await wheel(0, ${100 * way}); await wheel(0, ${100 * way}); return true;`);
    await poll(() => index(0)).toBe(first + 2 * way);
    await poll(() => index(1)).toBe(first + 2 * way);
    const zoomBefore = await zoom(1);
    await inPage(p, 'return await drag(0, 2, [0.5, 0.3], [0.5, 0.7]);');
    const zoomed = await zoom(0);
    expect(zoomed).not.toBe(zoomBefore);
    await poll(() => zoom(1)).toBe(zoomed);

    // Off: cell 0 moves and zooms alone.
    expect(await barButton('Sync view')).toBe(true);
    await poll(() => app(p, 'sync()')).toEqual({ slice: false, voi: false });
    await inPage(p, `await wheel(0, ${100 * way}); return true;`);
    await poll(() => index(0)).toBe(first + 3 * way);
    await inPage(p, 'return await drag(0, 2, [0.5, 0.3], [0.5, 0.7]);');
    await poll(() => zoom(0)).not.toBe(zoomed);
    // A few frames for anything that would follow.
    await inPage(p, 'for (let i = 0; i < 10; i++) await frame(); return true;');
    expect(await index(1)).toBe(first + 2 * way);
    expect(await zoom(1)).toBe(zoomed);
  });
});
