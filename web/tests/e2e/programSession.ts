// The programs and folders of one test file's tests, ended and removed after
// each test; `start` launches the program and waits for its application.
import { afterEach, beforeAll, expect } from 'vitest';
import makeFixtures from '../dicomFixtures.globalSetup';
import { launch, removeDir, tempDir } from './harness';
import type { LaunchOptions, Program } from './harness';
import { waitUntil } from './waitUntil';

export const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000, interval: 100 });

/**
 * Waits until an opened folder is on screen for good: its first image shown,
 * the batch read and placed (the first image shows early and is placed again
 * at the batch's end), and the first cell keeping its place for a moment (the
 * window may still be taking its final size under load).
 */
export async function openedAndStill(p: Program, label = 'main'): Promise<void> {
  // plain waits, so that set-up hooks can use it too (expect.poll belongs to tests)
  await waitUntil(() => p.eval<boolean>('return typeof window.__qmxApp?.images()[0] === "string";', label), 30_000, 'the first image');
  await waitUntil(() => p.eval<boolean>('return window.__qmxApp.settled();', label), 30_000, 'the folder to be read and placed');
  await waitUntil(
    () =>
      p.eval<boolean>(
        `const place = () => JSON.stringify(document.querySelector('.cell[data-cell="0"] .viewport canvas') ? document.querySelector('.cell[data-cell="0"] .viewport').getBoundingClientRect() : null);
         const before = place();
         await new Promise((r) => setTimeout(r, 250));
         return before !== 'null' && before === place();`,
        label,
      ),
    30_000,
    'the first cell to keep its place',
  );
}

/** A call on the page's automation object, e.g. app(p, 'cells()'). */
export const app = <T>(p: Program, call: string, label = 'main') => p.eval<T>(`return window.__qmxApp.${call};`, label);

/** Types into the question's field as a user would, and presses OK. */
export const answerText = (p: Program, text: string) =>
  p.eval(`const input = document.querySelector('.modal input');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(text)});
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((r) => setTimeout(r, 50));
    document.querySelector('.modal button[type=submit]').click();
    return true;`);

/** With `privateDisplay`, every program of the file runs on a display of its own (keys, focus, drags). */
export function programSession(options: Pick<LaunchOptions, 'privateDisplay'> = {}) {
  const programs: Program[] = [];
  const dirs: string[] = [];
  beforeAll(() => makeFixtures());
  afterEach(async () => {
    for (const p of programs.splice(0)) {
      await p.kill();
      removeDir(p.dataHome);
    }
    for (const d of dirs.splice(0)) removeDir(d);
  });
  return {
    /** Launches the program; with `dataHome`, on the data folder of an earlier launch (the same computer). */
    async start(args: string[], dataHome?: string): Promise<Program> {
      const p = await launch({ args, dataHome, ...options });
      programs.push(p);
      await poll(() => p.eval('return !!window.__qmxApp;')).toBe(true);
      return p;
    },
    /** A temporary folder removed after the test. */
    folder(prefix: string): string {
      const dir = tempDir(prefix);
      dirs.push(dir);
      return dir;
    },
  };
}
