// What a physician sees in the cells of the real program: Sync W/L between
// a CT, an XA and a CR in one window (series dragged from the strip, the
// window typed in the W/L dialog, with real input); a subtraction opened on
// its mask frame; the DICOM export of a subtraction cell.
import { readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { chooseMore, clickBarTool } from './cellActions';
import type { Program } from './harness';
import { app, openedAndStill, poll } from './programSession';
import { centreOf, realInputSession } from './realInput';

const { start } = realInputSession();

interface View {
  index: number;
  window: { ww: number; wl: number } | null;
}

/** The key of the first series in the strip whose line names this modality (and is not among `not`). */
const seriesOf = (p: Program, modality: string, not: string[] = []) =>
  p.eval<string>(
    `return [...document.querySelectorAll('.series-item')].find((i) => i.querySelector('.series-count').textContent.startsWith(${JSON.stringify(`${modality} ·`)}) && !${JSON.stringify(not)}.includes(i.dataset.key)).dataset.key;`,
  );

describe('Sync W/L in one window', () => {
  it('copies a CT window onto the other CT cell only, never onto the XA and CR cells', async () => {
    const { p, input } = await start([path.join(fixtureDir, 'studies')]);
    await openedAndStill(p);
    await poll(() => clickBarTool(p, '2×2')).toBe(true);
    await poll(() => app<unknown[]>(p, 'cells()').then((c) => c.length)).toBe(4);
    const ct = await seriesOf(p, 'CT');
    const wanted = [ct, await seriesOf(p, 'XA'), await seriesOf(p, 'CR'), await seriesOf(p, 'CT', [ct])];
    for (const [cell, key] of wanted.entries()) {
      await input.drag(await centreOf(p, `.series-item[data-key="${key}"]`), await centreOf(p, `.cell[data-cell="${cell}"]`));
      await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c[cell])).toBe(key);
    }
    await poll(() => clickBarTool(p, 'Sync W/L')).toBe(true);
    const windows = () => Promise.all([0, 1, 2, 3].map((cell) => app<View>(p, `view(${cell})`).then((v) => v.window)));
    const before = await windows();

    await input.click(await centreOf(p, '.cell[data-cell="0"]'));
    await input.key('shift+w');
    await poll(() => p.eval<boolean>(`return !!document.querySelector('.window-dialog');`)).toBe(true);
    await input.key('ctrl+a');
    await input.type('55');
    await input.key('Tab', 'ctrl+a');
    await input.type('110');
    await input.key('Return');
    await poll(() => app<View>(p, 'view(0)').then((v) => v.window)).toEqual({ ww: 110, wl: 55 });
    await poll(() => app<View>(p, 'view(3)').then((v) => v.window)).toEqual({ ww: 110, wl: 55 });
    const after = await windows();
    expect([after[1], after[2]]).toEqual([before[1], before[2]]);
  });
});

describe('subtraction (DSA)', () => {
  const run = path.join(fixtureDir, 'angio');

  it('opens on its mask frame at a window of the subtracted frames, not W 2 · L 0', async () => {
    const { p } = await start([run]);
    await openedAndStill(p);
    expect((await app<View>(p, 'view(0)')).index).toBe(0);
    await poll(() => chooseMore(p, 'DSA (ลบภาพ mask)')).toBe(true);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c[0]?.endsWith('#dsa'))).toBe(true);
    // the vessel darkens by 90 with contrast: the run's window is about 1.6 × 90
    await poll(() => app<View>(p, 'view(0)').then((v) => v.window?.ww ?? 0)).toBeGreaterThan(100);
    expect((await app<View>(p, 'view(0)')).window?.wl).toBe(0);
    expect(await p.eval<string>(`return document.querySelector('.cell[data-cell="0"] .window-line')?.textContent ?? '';`)).not.toBe('W 2 · L 0');
  });

  it("saves the run's own file as the DICOM of a subtraction cell, and says it is the original", async () => {
    const { p } = await start([run]);
    await openedAndStill(p);
    await poll(() => chooseMore(p, 'DSA (ลบภาพ mask)')).toBe(true);
    await poll(() => app<(string | null)[]>(p, 'cells()').then((c) => c[0]?.endsWith('#dsa'))).toBe(true);
    const file = path.join(os.tmpdir(), `vx-dsa-${process.pid}-${Date.now()}.dcm`);
    await p.control.request({ op: 'dialog', answer: file });
    await p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
      await new Promise((r) => setTimeout(r, 50));
      [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent === 'DICOM: ไฟล์ของภาพนี้').click();
      return true;`);
    await poll(() => app(p, 'status()')).toBe('บันทึกไฟล์ DICOM แล้ว (มีชื่อ/HN ผู้ป่วยในไฟล์) · เป็นไฟล์ต้นฉบับก่อนลบ mask');
    const saved = readFileSync(file);
    rmSync(file, { force: true });
    expect(saved.equals(readFileSync(path.join(run, 'xa-run.dcm')))).toBe(true);
  });
});
