// What a page stores on its way out survives the program, however it ends:
// quit_app, closing the last window, SIGTERM, restart_app. Each path runs a
// few rounds on one data folder, since a lost write is a race: every round
// stores a value just before the end and one in pagehide, and the next start
// must find both.
import { execSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { Control, launch, Program, removeDir, tempDir } from './harness';

const ROUNDS = 3;
const programs: Program[] = [];
const dirs: string[] = [];

afterEach(async () => {
  for (const p of programs.splice(0)) await p.kill();
  for (const d of dirs.splice(0)) removeDir(d);
});

/** Stores `round` under both keys: one now, one when the page hides. */
const storeScript = (round: number) =>
  `localStorage.setItem('exit-now', 'round ${round}');
   addEventListener('pagehide', () => localStorage.setItem('exit-pagehide', 'round ${round}'));`;

const stored = (p: Program, label = 'main') =>
  p.eval<[string | null, string | null]>(
    `return [localStorage.getItem('exit-now'), localStorage.getItem('exit-pagehide')];`,
    label,
  );

async function start(dataHome?: string, env?: Record<string, string>): Promise<Program> {
  const p = await launch({ dataHome, env });
  programs.push(p);
  if (!dataHome) dirs.push(p.dataHome);
  return p;
}

/** Quits in order, so that no helper process is left writing into the data folder. */
async function quit(p: Program): Promise<void> {
  await p.eval(`setTimeout(() => void window.__qmxBridge.invoke('quit_app').catch(() => {}), 50); return true;`);
  await p.waitExit(10_000);
}

type Ending = (p: Program, round: number) => Promise<void>;

const endings: [string, Ending][] = [
  [
    'quit_app right after the write',
    // The eval answers first; the write and the quit then run in one task.
    (p, round) =>
      p.eval(`setTimeout(() => { ${storeScript(round)} void window.__qmxBridge.invoke('quit_app').catch(() => {}); }, 50);
              return true;`),
  ],
  [
    'closing the last window',
    async (p, round) => {
      await p.eval(`${storeScript(round)} return true;`);
      await p.closeWindow('main');
    },
  ],
  [
    'SIGTERM with two windows open',
    async (p, round) => {
      await p.openWindow('second');
      await p.waitReady('second');
      await p.eval(`${storeScript(round)} return true;`, 'second');
      await p.eval(`${storeScript(round)} return true;`);
      p.process.kill('SIGTERM');
    },
  ],
];

describe('storage when the program ends', () => {
  for (const [name, end] of endings) {
    it(`keeps the page's last writes: ${name}`, async () => {
      let p = await start();
      const home = p.dataHome;
      for (let round = 1; round <= ROUNDS; round++) {
        await end(p, round);
        expect(await p.waitExit(10_000)).toBe(0);
        p = await start(home);
        expect(await stored(p), `after round ${round}`).toEqual([`round ${round}`, `round ${round}`]);
      }
      await quit(p);
    });
  }

  it("keeps the page's last writes: restart_app", async () => {
    const dir = tempDir('vx-e2e-exit-restart-');
    dirs.push(dir);
    const socket = path.join(dir, 'control.sock');
    const first = await start(undefined, { QMX_TEST_CONTROL: socket });
    let p = first;
    try {
      for (let round = 1; round <= ROUNDS; round++) {
        const leaving = programPids(socket);
        const oldSocket = socketStamp(socket);
        await p.eval(`setTimeout(() => { ${storeScript(round)} void window.__qmxBridge.invoke('restart_app').catch(() => {}); }, 50);
                      return true;`);
        await waitGone(leaving);
        // A program that is ending may still accept a connection: wait for the new one's socket.
        await waitFor(() => socketStamp(socket) !== oldSocket);
        p = new Program(first.process, await Control.connect(socket, Date.now() + 30_000), first.dataHome, first.appId);
        await p.waitReady();
        expect(await stored(p), `after round ${round}`).toEqual([`round ${round}`, `round ${round}`]);
      }
      const last = programPids(socket);
      await p.eval(`setTimeout(() => void window.__qmxBridge.invoke('quit_app').catch(() => {}), 50); return true;`);
      await waitGone(last);
    } finally {
      p.control.close();
      for (const pid of programPids(socket)) process.kill(pid, 'SIGKILL');
    }
  });
});

/** Tells one socket file from the next at the same path (a freed inode number may come back). */
function socketStamp(socket: string): string {
  try {
    const s = statSync(socket, { bigint: true });
    return `${s.ino}:${s.ctimeNs}`;
  } catch {
    return 'none';
  }
}

/** The running programs launched with this control socket (a restarted program is no child of the test). */
function programPids(socket: string): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').trim() !== 'velumix') continue;
      if (!readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`QMX_TEST_CONTROL=${socket}`)) continue;
      if (isRunning(Number(entry))) pids.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}

function isRunning(pid: number): boolean {
  const stat = `/proc/${pid}/stat`;
  if (!existsSync(stat)) return false;
  try {
    return !/^\d+ \(.*\) [ZX]/.test(readFileSync(stat, 'utf8'));
  } catch {
    return false;
  }
}

async function waitFor(done: () => boolean, what = 'the new program', timeoutMs = 30_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!done()) {
    if (Date.now() > deadline) throw new Error(`waited in vain for ${what}:\n${execSync('ps -ef').toString()}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const waitGone = (pids: number[]) => waitFor(() => !pids.some(isRunning), `program ${pids.join(', ')} to end`);
