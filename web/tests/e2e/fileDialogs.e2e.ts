// The file dialogs used as a new user would, with real X input (xdotool) on
// a display of the program's own: the Folder dialog opens the folder whose
// path is typed; the save dialog starts in the home folder, then in the
// folder last saved to, never in the program's working folder.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { removeDir, repoRoot, tempDir } from './harness';
import { app, poll } from './programSession';
import { realInputSession } from './realInput';

const { start } = realInputSession();
const dirs: string[] = [];

afterEach(() => {
  for (const d of dirs.splice(0)) removeDir(d);
});

describe('the Folder dialog', () => {
  it('opens the folder whose path is typed after Ctrl+L', async () => {
    const { p, input } = await start([]);
    const study = path.join(fixtureDir, 'studies/ct-2022');

    await p.eval(`document.querySelector('button[title="เปิดโฟลเดอร์ หรือแผ่น CD/USB"]').click(); return true;`);
    const dialog = await input.window('เลือกโฟลเดอร์');
    await dialog.key('ctrl+l');
    await dialog.type(`${study}/`);
    await dialog.key('Return');

    await poll(() => app<(string | null)[]>(p, 'images()').then((ids) => typeof ids[0])).toBe('string');
    expect(await app(p, 'status()')).toBe('');
  });
});

describe('the save dialog', () => {
  it('starts in the home folder, then where the last file was saved', async () => {
    const home = tempDir('vx-e2e-home-');
    const elsewhere = tempDir('vx-e2e-saved-');
    dirs.push(home, elsewhere);
    const { p, input } = await start([path.join(fixtureDir, 'studies/ct-2022')], { env: { HOME: home } });
    await poll(() => app<(string | null)[]>(p, 'images()').then((ids) => typeof ids[0])).toBe('string');
    await poll(() => app<boolean>(p, 'settled()')).toBe(true);
    /** Saves the picture through the dialog, typing `typed` as its name. */
    const savePicture = async (typed: string, select = false) => {
      await p.eval(`[...document.querySelectorAll('.toolbar button')].find((b) => b.textContent === 'Export').click();
        await new Promise((r) => setTimeout(r, 50));
        [...document.querySelectorAll('.export-menu .menu-item')].find((b) => b.textContent.startsWith('PNG: ภาพที่เห็น')).click();
        return true;`);
      const dialog = await input.window('บันทึกไฟล์');
      if (select) await dialog.key('ctrl+a');
      await dialog.type(typed);
      await dialog.key('Return');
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
