// Cine and subtraction in the real program on a generated angiography run
// (40 frames, 100 ms apart; the left half never changes, a vessel on the
// right fills with contrast from frame 11 on).
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import type { Program } from './harness';
import { app, openedAndStill, poll, programSession } from './programSession';

// Space and the drags need the keyboard focus: a display of their own.
const { start } = programSession({ privateDisplay: true });
const run = path.join(fixtureDir, 'angio');
const frames = 40;

interface View {
  index: number;
}

const openRun = async () => {
  const p = await start([run]);
  await openedAndStill(p);
  return p;
};

const clickButton = (p: Program, scope: string, text: string) =>
  p.eval<boolean>(`const b = [...document.querySelectorAll(${JSON.stringify(scope)})].find((x) => x.textContent.trim() === ${JSON.stringify(text)} || x.getAttribute('aria-label') === ${JSON.stringify(text)});
    if (!b || b.disabled) return false;
    b.click();
    return true;`);

/**
 * Frames the cell moves forward over the time (the run loops), sampled every
 * 50 ms, and the median time between two new images.
 */
const framesAdvanced = (p: Program, ms: number) =>
  p.eval<{ moved: number; medianGap: number }>(`const vp = () => window.__qmxApp.view(0).index;
    const element = document.querySelector('.cell[data-cell="0"] .viewport');
    const times = [];
    const shown = () => times.push(performance.now());
    element.addEventListener('CORNERSTONE_STACK_NEW_IMAGE', shown);
    let last = vp(), moved = 0;
    const end = performance.now() + ${ms};
    while (performance.now() < end) {
      await new Promise((r) => setTimeout(r, 50));
      const now = vp();
      moved += (now - last + ${frames}) % ${frames};
      last = now;
    }
    element.removeEventListener('CORNERSTONE_STACK_NEW_IMAGE', shown);
    const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    return { moved, medianGap: gaps.length ? gaps[Math.floor(gaps.length / 2)] : Infinity };`);

/** Mean and spread of the cell's canvas (red channel) over a box given in fractions of the shown image. */
const canvasStats = (p: Program, box: [number, number, number, number]) =>
  p.eval<{ mean: number; sd: number }>(`const canvas = document.querySelector('.grid .cell canvas');
    const w = canvas.width, h = canvas.height, side = Math.min(w, h);
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const g = c.getContext('2d');
    g.drawImage(canvas, 0, 0);
    const data = g.getImageData(0, 0, w, h).data;
    const [x0, y0, x1, y1] = ${JSON.stringify(box)};
    const left = (w - side) / 2, top = (h - side) / 2;
    let n = 0, sum = 0, sq = 0;
    for (let y = Math.round(top + y0 * side); y < top + y1 * side; y++) for (let x = Math.round(left + x0 * side); x < left + x1 * side; x++) {
      const v = data[(y * w + x) * 4];
      n++; sum += v; sq += v * v;
    }
    const mean = sum / n;
    return { mean, sd: Math.sqrt(Math.max(0, sq / n - mean * mean)) };`);

const stillPart: [number, number, number, number] = [0.08, 0.1, 0.45, 0.9];
const vessel: [number, number, number, number] = [0.645, 0.1, 0.73, 0.9];

describe('cine and subtraction of an angiography run', () => {
  it('plays the run at the file’s frame time, steps the rate, stops, and plays and stops with Space', async () => {
    const p = await openRun();
    // A small window draws each frame quickly enough on a busy machine.
    await p.resize('main', 800, 600);
    await poll(() => clickButton(p, '.toolbar button', 'Cine')).toBe(true);
    await poll(() => p.eval<string | null>(`return document.querySelector('.cine-bar > span')?.textContent ?? null;`)).toBe('10 fps');
    expect(await p.eval<boolean>(`return !!document.querySelector('.cine-bar button[aria-label="หยุด"] .icon svg');`)).toBe(true);
    // Once the first pass has decoded every frame: 10 frames per second for 3 s, about 30 frames.
    // The player waits for each frame to be drawn, so a busy machine shows fewer, never more,
    // and new images come about 100 ms apart or later (15 fps, the rate without a frame
    // time, would be 67 ms; a late tick may bunch two, so the median is taken).
    await framesAdvanced(p, 4000);
    const { moved, medianGap } = await framesAdvanced(p, 3000);
    expect(moved).toBeGreaterThanOrEqual(6);
    expect(moved).toBeLessThanOrEqual(36);
    expect(medianGap).toBeGreaterThan(85);

    await clickButton(p, '.cine-bar button', 'เร็วขึ้น');
    await poll(() => p.eval<string>(`return document.querySelector('.cine-bar > span').textContent;`)).toBe('12 fps');
    await clickButton(p, '.cine-bar button', 'หยุด');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.cine-bar');`)).toBe(false);
    expect((await framesAdvanced(p, 500)).moved).toBe(0);

    // Space plays and stops as well (X key code of the space bar).
    const space = async () => expect((await p.control.request({ op: 'key', label: 'main', keycode: 65, modifiers: [] })).error).toBeUndefined();
    await space();
    await poll(() => p.eval<string | null>(`return document.querySelector('.cine-bar > span')?.textContent ?? null;`)).toBe('10 fps');
    await space();
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.cine-bar');`)).toBe(false);
  });

  it('subtracts the first frame to near zero where nothing moved and leaves the vessel, and goes back to the run at the same frame', async () => {
    const p = await openRun();
    // Show frame 31 (contrast is in) with the wheel.
    await p.eval(`const el = document.querySelector('.cell[data-cell="0"] .viewport');
      const r = el.getBoundingClientRect();
      for (let i = 0; i < 30; i++) {
        el.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 20, deltaY: 100, deltaMode: 0 }));
        await new Promise((res) => setTimeout(res, 20));
      }
      return true;`);
    await poll(() => app<View>(p, 'view(0)').then((v) => v.index)).toBe(30);
    const before = await canvasStats(p, stillPart);
    expect(before.sd).toBeGreaterThan(8);
    const key = (await app<string[]>(p, 'cells()'))[0];

    await poll(() => clickButton(p, '.toolbar button', 'More')).toBe(true);
    await poll(() => clickButton(p, '.export-menu .menu-item', 'DSA (ลบภาพ mask)')).toBe(true);
    await poll(() => app<string[]>(p, 'cells()').then((c) => c[0])).toBe(`${key}#dsa`);
    expect(await app(p, 'status()')).toBe('DSA: frame 1 เป็น mask · เลื่อนไป frame ก่อนสารทึบแสงมาแล้วกด “Mask = นี้” ได้ · Auto แก้ผู้ป่วยขยับ');
    await poll(() => app<View>(p, 'view(0)').then((v) => v.index)).toBe(30);
    await poll(() => p.eval<string>(`return document.querySelector('.dsa-bar > span').textContent;`)).toBe('DSA · mask 1');

    // Zero sits in the middle of the window: the still half is flat mid-grey, the vessel dark.
    await poll(() => canvasStats(p, stillPart).then((s) => s.sd < 2 && Math.abs(s.mean - 128) < 6)).toBe(true);
    expect((await canvasStats(p, vessel)).mean).toBeLessThan(40);

    // A wrong shift by hand, then Auto finds that nothing moved.
    await clickButton(p, '.dsa-bar button', 'เลื่อน mask ไปขวา 1 pixel');
    await poll(() => p.eval<string>(`return document.querySelectorAll('.dsa-bar > span')[1].textContent;`)).toBe('1, 0');
    await poll(() => canvasStats(p, stillPart).then((s) => s.sd)).toBeGreaterThan(8);
    await clickButton(p, '.dsa-bar button', 'Auto');
    await poll(() => p.eval<string>(`return document.querySelectorAll('.dsa-bar > span')[1].textContent;`)).toBe('0, 0');
    await poll(() => canvasStats(p, stillPart).then((s) => s.sd < 2)).toBe(true);

    await clickButton(p, '.dsa-bar button', 'Off');
    await poll(() => app<string[]>(p, 'cells()').then((c) => c[0])).toBe(key);
    await poll(() => app<View>(p, 'view(0)').then((v) => v.index)).toBe(30);
    await poll(() => canvasStats(p, stillPart).then((s) => s.sd)).toBeGreaterThan(8);
    expect(await app<string>(p, 'status()')).not.toMatch(/^เปิดภาพไม่ได้/);
  });

  it('draws the time curve of an ROI on the vessel over the 40 frames, timed by the frame time', async () => {
    const p = await openRun();
    await poll(() => clickButton(p, '.toolbar button', 'ROI')).toBe(true);
    // An ellipse inside the vessel's columns 40 to 47, rows 20 to 44, dragged corner to corner.
    await p.eval(`const el = document.querySelector('.cell[data-cell="0"] .viewport');
      const r = el.getBoundingClientRect();
      const side = Math.min(r.width, r.height);
      const at = (column, row) => ({ clientX: r.left + (r.width - side) / 2 + (column / 64) * side, clientY: r.top + (r.height - side) / 2 + (row / 64) * side });
      const ev = (type, pos, buttons) => new MouseEvent(type, { ...pos, screenX: pos.clientX, screenY: pos.clientY, bubbles: true, cancelable: true, composed: true, button: 0, buttons, view: window });
      const from = at(41.5, 22), to = at(46.5, 42);
      el.querySelector('canvas').dispatchEvent(ev('mousedown', from, 1));
      for (let i = 1; i <= 5; i++) {
        await new Promise((res) => setTimeout(res, 20));
        document.dispatchEvent(ev('mousemove', { clientX: from.clientX + (i / 5) * (to.clientX - from.clientX), clientY: from.clientY + (i / 5) * (to.clientY - from.clientY) }, 1));
      }
      // the last move renders before the button comes up
      await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
      document.dispatchEvent(ev('mouseup', to, 0));
      return true;`);
    await poll(() => clickButton(p, '.toolbar button', 'More')).toBe(true);
    await poll(() => clickButton(p, '.export-menu .menu-item', 'Time curve ของ ROI')).toBe(true);
    await poll(() => p.eval<string | null>(`return document.querySelector('.curve-panel .curve-title')?.textContent ?? null;`)).toBe('40 frames');
    const rows = await p.eval<string[][]>(`return [...document.querySelectorAll('.curve-panel tr')].map((tr) => [...tr.cells].map((c) => c.textContent));`);
    expect(rows).toHaveLength(40);
    expect([rows[0][0], rows[1][0], rows[39][0]]).toEqual(['0.0 s', '0.1 s', '3.9 s']);
    // Contrast darkens the vessel by 90 from frame 11 to frame 31; the texture under the ROI is the same in every frame.
    const values = rows.map((r) => Number(r[1]));
    expect(Math.abs(values[0] - values[39] - 90)).toBeLessThanOrEqual(1);
    expect(values[10]).toBe(values[0]);
    expect(await p.eval<number>(`return document.querySelectorAll('.curve-panel svg circle').length;`)).toBe(40);
    await p.eval(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })); return true;`);
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.curve-panel');`)).toBe(false);
  });
});
