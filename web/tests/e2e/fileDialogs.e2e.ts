// The file dialogs used as a new user would, with real X input (xdotool) on
// a display of the program's own: the Folder dialog opens the folder whose
// path is typed; the save dialog starts in the home folder, then in the
// folder last saved to, never in the program's working folder.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { launch, removeDir, repoRoot, tempDir } from './harness';
import type { Program } from './harness';
import { startPrivateDisplay } from './privateDisplay';
import type { PrivateDisplay } from './privateDisplay';
import { app, poll } from './programSession';

let program: Program | null = null;
let screen: PrivateDisplay | null = null;
const dirs: string[] = [];

afterEach(async () => {
  if (program) {
    await program.kill();
    removeDir(program.dataHome);
  }
  screen?.close();
  program = screen = null;
  for (const d of dirs.splice(0)) removeDir(d);
});

/** A program on a display of its own, and xdotool on that display. */
async function startOnOwnDisplay(env: Record<string, string> = {}, args: string[] = []) {
  screen = await startPrivateDisplay();
  const display = screen.display;
  const xdotool = (...a: string[]) => execFileSync('xdotool', a, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } }).trim();
  const p = (program = await launch({ env: { DISPLAY: display, ...env }, args }));
  await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
  /** Waits for the dialog with this title and gives it the keyboard. */
  const dialog = async (title: string) => {
    let id = '';
    await poll(() => {
      try {
        id = xdotool('search', '--onlyvisible', '--name', title).split('\n')[0];
      } catch {
        id = '';
      }
      return Promise.resolve(id !== '');
    }).toBe(true);
    xdotool('windowactivate', '--sync', id);
  };
  return { p, xdotool, dialog };
}

describe('the Folder dialog', () => {
  it('opens the folder whose path is typed after Ctrl+L', async () => {
    const { p, xdotool, dialog } = await startOnOwnDisplay();
    const study = path.join(fixtureDir, 'studies/ct-2022');

    await p.eval(`document.querySelector('button[title="เปิดโฟลเดอร์ หรือแผ่น CD/USB"]').click(); return true;`);
    await dialog('เลือกโฟลเดอร์');
    xdotool('key', '--clearmodifiers', 'ctrl+l');
    // "type" takes every word after it as text: Return goes in a call of its own.
    xdotool('type', '--delay', '15', `${study}/`);
    xdotool('key', 'Return');

    await poll(() => app<(string | null)[]>(p, 'images()').then((ids) => typeof ids[0])).toBe('string');
    expect(await app(p, 'status()')).toBe('');
  });
});

describe('the save dialog', () => {
  it('starts in the home folder, then where the last file was saved', async () => {
    const home = tempDir('vx-e2e-home-');
    const elsewhere = tempDir('vx-e2e-saved-');
    dirs.push(home, elsewhere);
    const { p, xdotool, dialog } = await startOnOwnDisplay({ HOME: home }, [path.join(fixtureDir, 'studies/ct-2022')]);
    await poll(() => app<(string | null)[]>(p, 'images()').then((ids) => typeof ids[0])).toBe('string');
    await poll(() => app<boolean>(p, 'settled()')).toBe(true);
    /** Saves the picture through the dialog, typing `typed` as its name. */
    const savePicture = async (typed: string, select = false) => {
      await p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
        await new Promise((r) => setTimeout(r, 50));
        [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent.startsWith('PNG: ภาพที่เห็น')).click();
        return true;`);
      await dialog('บันทึกไฟล์');
      if (select) xdotool('key', '--clearmodifiers', 'ctrl+a');
      xdotool('type', '--delay', '15', typed);
      xdotool('key', 'Return');
    };

    // A name alone lands in the home folder, not in the folder the program runs in.
    await savePicture('first.png', true);
    await poll(async () => existsSync(path.join(home, 'first.png'))).toBe(true);
    expect(existsSync(path.join(repoRoot, 'first.png'))).toBe(false);
    // Saved elsewhere by its whole path; the next name alone lands there.
    await savePicture(path.join(elsewhere, 'second.png'), true);
    await poll(async () => existsSync(path.join(elsewhere, 'second.png'))).toBe(true);
    await savePicture('third.png', true);
    await poll(async () => existsSync(path.join(elsewhere, 'third.png'))).toBe(true);
    expect(existsSync(path.join(home, 'third.png'))).toBe(false);
  });
});
