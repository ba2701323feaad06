// The imaging library's workers as the page's build runs them: the first of a
// kind starts when the kind is registered, the others when tasks overlap; a
// worker busy with its first task is never ended as idle; after an idle spell
// every one ends, and the next work spreads over new ones again.
import { expect, it } from 'vitest';
import { imagingPageForFile } from './chromium';

const page = imagingPageForFile();
const run = <T>(body: string, arg?: unknown) => page.run<T>(body, arg);
const log = (name: string) => run<{ started: number; ended: number[] }>('return h.fakeWorkerLog(arg);', name);

it('starts one worker at registration and more only while tasks overlap', async () => {
  expect(await run('return h.fakeWorkers("spread", 3);')).toEqual({ started: 1 });
  expect(await run('return h.fakeTasks("spread", [5]);')).toEqual([0]);
  expect((await log('spread')).started).toBe(1);
  const answers = await run<number[]>('return h.fakeTasks("spread", [60, 60, 60]);');
  expect(new Set(answers).size).toBe(3);
});

it('never ends a worker in the middle of its first task, ends idle ones, and spreads again afterwards', async () => {
  await run('return h.fakeWorkers("idle", 2, 50);');
  // A new worker's first task outlasts several idle checks.
  expect(await run('return h.fakeTasks("idle", [10, 300]);')).toEqual([0, 1]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  expect([...(await log('idle')).ended].sort()).toEqual([0, 1]);
  const again = await run<number[]>('return h.fakeTasks("idle", [80, 80]);');
  expect(new Set(again).size).toBe(2);
  expect((await log('idle')).started).toBe(4);
});
