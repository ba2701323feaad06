// The Folder dialog used as a new user would, with real X input (xdotool) on
// a display of the program's own: Folder, Ctrl+L, the folder's path typed,
// Enter: the folder opens.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import makeFixtures, { fixtureDir } from '../dicomFixtures.globalSetup';
import { launch, removeDir } from './harness';
import type { Program } from './harness';
import { startPrivateDisplay } from './privateDisplay';
import type { PrivateDisplay } from './privateDisplay';
import { app, poll } from './programSession';

let program: Program | null = null;
let screen: PrivateDisplay | null = null;

beforeAll(() => makeFixtures());

afterEach(async () => {
  if (program) {
    await program.kill();
    removeDir(program.dataHome);
  }
  screen?.close();
  program = screen = null;
});

describe('the Folder dialog', () => {
  it('opens the folder whose path is typed after Ctrl+L', async () => {
    screen = await startPrivateDisplay();
    const display = screen.display;
    const xdotool = (...args: string[]) =>
      execFileSync('xdotool', args, { encoding: 'utf8', env: { ...process.env, DISPLAY: display } }).trim();
    const p = (program = await launch({ env: { DISPLAY: display } }));
    await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
    const study = path.join(fixtureDir, 'studies/ct-2022');

    await p.eval(`document.querySelector('button[title="เปิดโฟลเดอร์ หรือแผ่น CD/USB"]').click(); return true;`);
    let dialog = '';
    await poll(() => {
      try {
        dialog = xdotool('search', '--onlyvisible', '--name', 'เลือกโฟลเดอร์').split('\n')[0];
      } catch {
        dialog = '';
      }
      return Promise.resolve(dialog !== '');
    }).toBe(true);
    xdotool('windowactivate', '--sync', dialog);
    xdotool('key', '--clearmodifiers', 'ctrl+l');
    // "type" takes every word after it as text: Return goes in a call of its own.
    xdotool('type', '--delay', '15', `${study}/`);
    xdotool('key', 'Return');

    await poll(() => app<(string | null)[]>(p, 'images()').then((ids) => typeof ids[0])).toBe('string');
    expect(await app(p, 'status()')).toBe('');
  });
});
