// The mouse's side buttons with real X input (xdotool buttons 8 and 9) on a
// display of the program's own: the settings' test line sees Back and
// Forward, and a side-button drag on an image does what the mouse tab binds
// to it, never what the left button does.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import type { Program } from './harness';
import { app, openedAndStill, poll } from './programSession';
import { centreOf, realInputSession } from './realInput';

const { start } = realInputSession();

/** Records every mouse event the page receives, by type and button. */
const recordMouse = (p: Program) =>
  p.eval(`window.__mouse = [];
    for (const type of ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'auxclick', 'click', 'contextmenu']) {
      window.addEventListener(type, (e) => window.__mouse.push(type + ' ' + e.button), { capture: true });
    }
    return true;`);
const recorded = (p: Program) => p.eval<string[]>('const m = window.__mouse; window.__mouse = []; return m;');

describe('mouse side buttons', () => {
  it('the mouse tab test line sees Back and Forward; nothing reaches the page as a left click', async () => {
    const { p, input } = await start([]);
    await p.eval(`[...document.querySelectorAll('.statusbar button')].find((b) => b.textContent === 'Settings').click(); return true;`);
    const line = () => p.eval<string>(`return [...document.querySelectorAll('.settings-note')].find((n) => n.textContent.startsWith('ทดสอบปุ่มข้าง'))?.textContent ?? '';`);
    await poll(line).toContain('ยังไม่ได้รับ');
    await recordMouse(p);
    // On the test line itself, where a left click does nothing.
    const note = await p.eval<{ x: number; y: number }>(`const n = [...document.querySelectorAll('.settings-note')].find((e) => e.textContent.startsWith('ทดสอบปุ่มข้าง'));
      const r = n.getBoundingClientRect(); return { x: r.left + 20, y: r.top + r.height / 2 };`);

    await input.click(note, 8);
    await poll(line).toBe('ทดสอบปุ่มข้าง: ได้รับ: ปุ่ม Back (ปุ่มที่ 4 ของเมาส์) · ใช้ได้');
    expect(await recorded(p)).toEqual(['pointerdown 3', 'mousedown 3', 'pointerup 3', 'mouseup 3', 'auxclick 3']);

    await input.click(note, 9);
    await poll(line).toBe('ทดสอบปุ่มข้าง: ได้รับ: ปุ่ม Forward (ปุ่มที่ 5 ของเมาส์) · ใช้ได้');
    expect(await recorded(p)).toEqual(['pointerdown 4', 'mousedown 4', 'pointerup 4', 'mouseup 4', 'auxclick 4']);
    // The other buttons are still the web view's own.
    await input.click(note, 1);
    await poll(() => recorded(p)).toEqual(['pointerdown 0', 'mousedown 0', 'pointerup 0', 'mouseup 0', 'click 0']);
  });

  it('a Back drag on an image does what the mouse tab binds to Back, not the left button’s stack scroll', async () => {
    const { p, input } = await start([path.join(fixtureDir, 'studies/ct-2022')]);
    await openedAndStill(p);
    // Back zooms: chosen in the mouse tab.
    await p.eval(`[...document.querySelectorAll('.statusbar button')].find((b) => b.textContent === 'Settings').click(); return true;`);
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.settings-body select');`)).toBe(true);
    await p.eval(`const row = [...document.querySelectorAll('.settings-body label, .settings-body .row, .settings-body div')]
        .find((e) => e.textContent.startsWith('ปุ่มข้าง Back') && e.querySelector('select'));
      const select = row.querySelector('select');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'zoom');
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    await poll(() => p.eval<string>(`return JSON.parse(localStorage.getItem('qmx.prefs') ?? '{}').back;`)).toBe('zoom');
    await p.eval(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true })); return true;`);
    await poll(() => p.eval<boolean>(`return !document.querySelector('.settings-body');`)).toBe(true);

    const before = await app<{ index: number; zoom: number }>(p, 'view(0)');
    await p.eval(`window.__moves = [];
      window.addEventListener('mousemove', (e) => window.__moves.push(e.buttons), { capture: true });
      return true;`);
    const cell = await centreOf(p, '.cell[data-cell="0"] .viewport');
    await input.drag(cell, { x: cell.x, y: cell.y - 120 }, 8);
    await poll(() => app<{ zoom: number }>(p, 'view(0)').then((v) => v.zoom)).not.toBe(before.zoom);
    expect((await app<{ index: number }>(p, 'view(0)')).index).toBe(before.index);
    // The moves of the drag reach the page as a browser sends them: with Back held.
    const moves = await p.eval<number[]>('return window.__moves;');
    expect(moves.filter((b) => b === 8).length).toBeGreaterThanOrEqual(5);
  });
});
