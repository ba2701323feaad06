// The Folder dialog used as a new user would, with real X input (xdotool):
// Folder, Ctrl+L, the folder's path typed, Enter: the folder opens.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import makeFixtures, { fixtureDir } from '../dicomFixtures.globalSetup';
import { launch, removeDir } from './harness';
import type { Program } from './harness';

const programs: Program[] = [];

beforeAll(() => makeFixtures());

afterEach(async () => {
  for (const p of programs.splice(0)) {
    await p.kill();
    removeDir(p.dataHome);
  }
});

const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000, interval: 100 });
const xdotool = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

/** The X window of a dialog with this title, once it is shown. */
async function dialogWindow(title: string): Promise<string> {
  let id = '';
  await poll(() => {
    try {
      id = xdotool('search', '--onlyvisible', '--name', title).split('\n')[0];
    } catch {
      id = '';
    }
    return Promise.resolve(id !== '');
  }).toBe(true);
  return id;
}

describe('the Folder dialog', () => {
  it('opens the folder whose path is typed after Ctrl+L', async () => {
    const p = await launch({});
    programs.push(p);
    await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
    const study = path.join(fixtureDir, 'studies/ct-2022');

    await p.eval(`document.querySelector('button[title="เปิดโฟลเดอร์ หรือแผ่น CD/USB"]').click(); return true;`);
    // Other programs may share the display and take the focus: the keys go
    // in one run right after the dialog is raised, again while it stays open.
    const opened = () => p.eval<(string | null)[]>('return window.__qmxApp.images();').then((ids) => typeof ids[0] === 'string');
    for (let attempt = 0; attempt < 3 && !(await opened()); attempt++) {
      const dialog = await dialogWindow('เลือกโฟลเดอร์');
      try {
        // "type" takes every word after it as text: Return goes in a call of its own.
        xdotool('windowraise', dialog, 'windowfocus', '--sync', dialog, 'key', '--clearmodifiers', 'ctrl+l', 'ctrl+a');
        xdotool('type', '--delay', '15', `${study}/`);
        xdotool('key', 'Return');
      } catch {
        // the window went away under us: look again
      }
      for (let i = 0; i < 50 && !(await opened()); i++) await new Promise((r) => setTimeout(r, 100));
    }
    await poll(opened).toBe(true);
  });
});
