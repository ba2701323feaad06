// Starts the real program (a test build) and drives it through its test
// control channel: evaluate a script in a window, list, open and close windows.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { appendFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { expect } from 'vitest';
import { startPrivateDisplay } from './privateDisplay';
import { waitUntil } from './waitUntil';

export const repoRoot = path.resolve(__dirname, '../../..');
export const programPath = process.env.VELUMIX_BIN ?? path.join(repoRoot, 'build/test/velumix');

let launches = 0;

export interface LaunchOptions {
  args?: string[];
  env?: Record<string, string>;
  /** Reuse a data folder (XDG_DATA_HOME) from an earlier launch. */
  dataHome?: string;
  /** The single-instance id; launches sharing it hand over to each other. */
  appId?: string;
  cwd?: string;
  /** Wait for the main page to be ready (default true). */
  waitReady?: boolean;
  /** Accept the end-user terms first, as on a computer where they were accepted (default true). */
  acceptTerms?: boolean;
  /** A command the program runs under, e.g. one that enters a private network. */
  wrapper?: string[];
  /** Run on a display of its own, so no other test's window takes the focus. */
  privateDisplay?: boolean;
  /** Another build of the program (a before-and-after comparison); default the test build. */
  program?: string;
}

export class Control {
  private buffer = '';
  private waiting: Array<(line: string) => void> = [];
  private queue: Promise<unknown> = Promise.resolve();

  private constructor(private socket: net.Socket) {
    socket.setEncoding('utf8');
    socket.on('data', (chunk: string) => {
      this.buffer += chunk;
      let nl: number;
      while ((nl = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, nl);
        this.buffer = this.buffer.slice(nl + 1);
        this.waiting.shift()?.(line);
      }
    });
  }

  static async connect(socketPath: string, deadline: number): Promise<Control> {
    for (;;) {
      try {
        const socket = await new Promise<net.Socket>((resolve, reject) => {
          const s = net.createConnection(socketPath, () => resolve(s));
          s.on('error', reject);
        });
        return new Control(socket);
      } catch (error) {
        if (Date.now() > deadline) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }

  request(message: Record<string, unknown>): Promise<{ ok?: unknown; error?: string }> {
    const run = () =>
      new Promise<{ ok?: unknown; error?: string }>((resolve) => {
        this.waiting.push((line) => resolve(JSON.parse(line)));
        this.socket.write(JSON.stringify(message) + '\n');
      });
    const next = this.queue.then(run, run);
    this.queue = next;
    return next;
  }

  close(): void {
    this.socket.destroy();
  }
}

export class Program {
  readonly exited: Promise<number | null>;
  output = '';
  /** Which of the program's notes that a page ended (by position) the journey's own kills caused. */
  private readonly endedByJourney = new Set<number>();

  constructor(
    readonly process: ChildProcess,
    readonly control: Control,
    readonly dataHome: string,
    readonly appId: string,
    /** The X display of its own the program runs on, when it was launched on one. */
    readonly display?: string,
  ) {
    const testFile = currentTestFile();
    this.exited = new Promise((resolve) =>
      process.on('exit', (code) => {
        reportPageEnds(testFile, this.pageEnds(), this.endedByJourney);
        resolve(code);
      }),
    );
    process.stdout?.on('data', (d) => (this.output += d));
    process.stderr?.on('data', (d) => (this.output += d));
  }

  /** Runs an async function body in a window's page and gives its JSON result. */
  async eval<T = unknown>(script: string, label = 'main'): Promise<T> {
    const answer = await this.control.request({ op: 'eval', label, script });
    if (answer.error) {
      // A script's own exception names itself; anything else (the page gone, a result
      // WebKit could not hand back) is explained by what the program printed.
      const own = /Error|exception/i.test(String(answer.error));
      // what the program printed as the page ended may still be on its way
      if (!own) await new Promise((r) => setTimeout(r, 500));
      throw new Error(`eval in ${label}: ${answer.error}${own ? '' : `\n${this.printed()}`}`);
    }
    return answer.ok as T;
  }

  /**
   * What the program printed, for a failure: every warning and critical line
   * (a page that ended says why), then the tail without the console's noise.
   */
  printed(): string {
    const lines = this.output.split('\n');
    const notes = lines.filter((l) => /WARNING|CRITICAL|ended:|Segmentation|Aborted|Killed/.test(l));
    const tail = lines.filter((l) => !l.startsWith('CONSOLE ')).slice(-40);
    return [...notes, '…', ...tail].join('\n');
  }

  /** The program's notes that a window's page ended, with the time and reason. */
  pageEnds(): string[] {
    return this.output.split('\n').filter((l) => l.includes('page of window'));
  }

  /**
   * Kills the web processes of the program's pages, as a journey that tests
   * the program's recovery does; waits until the program has noted that each
   * page ended. Those ends are the journey's doing, not crashes.
   */
  async killPages(): Promise<void> {
    const pid = String(this.process.pid);
    const children = execFileSync('pgrep', ['-P', pid, '-f', 'WebKitWebProcess']).toString().trim().split('\n').filter(Boolean);
    const before = this.pageEnds().length;
    for (const child of children) process.kill(Number(child), 'SIGKILL');
    await waitUntil(async () => this.pageEnds().length >= before + children.length, 10_000, 'the program to note the ended pages');
    for (let i = before; i < this.pageEnds().length; i++) this.endedByJourney.add(i);
  }

  async windows(): Promise<string[]> {
    return (await this.control.request({ op: 'windows' })).ok as string[];
  }

  async closeWindow(label: string): Promise<void> {
    await this.control.request({ op: 'close', label });
  }

  async openWindow(label: string): Promise<void> {
    const answer = await this.control.request({ op: 'open', label });
    if (answer.error) throw new Error(answer.error);
  }

  /** Sets a window's size (unmaximized first); the window manager may take a moment. */
  async resize(label: string, width: number, height: number): Promise<void> {
    await this.control.request({ op: 'resize', label, width, height });
  }

  async drop(label: string, paths: string[]): Promise<void> {
    await this.control.request({ op: 'drop', label, paths });
  }

  /** Waits until the page of a window has booted. */
  async waitReady(label = 'main', timeoutMs = 30_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        if (await this.eval('return !!(window.__QMX__ && window.__qmxBridge);', label)) return;
      } catch {
        // not loaded yet
      }
      if (Date.now() > deadline) throw new Error(`window ${label} did not become ready\n${this.output}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  /** Calls a command through the page's bridge; gives {ok} or {error}. */
  invoke(command: string, args: Record<string, unknown> = {}, label = 'main') {
    return this.eval<{ ok?: unknown; error?: string; bytes?: number }>(
      `try {
         const r = await window.__qmxBridge.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)});
         return r instanceof Uint8Array ? { bytes: r.length } : { ok: r === undefined ? null : r };
       } catch (e) { return { error: typeof e === 'string' ? e : String(e && e.message || e) }; }`,
      label,
    );
  }

  /**
   * Accepts the end-user terms as a user does, when the page shows them: tick
   * the box, press accept. The application then mounts in the same page, so
   * nothing handed over to it is lost to a reload.
   */
  async acceptTerms(label = 'main', timeoutMs = 30_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    let screen = '';
    while (screen === '') {
      screen = await this.eval<string>(
        `return document.querySelector('.eula-card') ? 'terms' : document.querySelector('.app') ? 'app' : '';`,
        label,
      );
      if (screen !== '') break;
      if (Date.now() > deadline) throw new Error(`window ${label} showed neither the terms nor the application\n${this.output}`);
      await new Promise((r) => setTimeout(r, 50));
    }
    if (screen === 'app') return;
    await this.eval(
      `document.querySelector('.eula-tick input').click();
       for (let i = 0; i < 100 && document.querySelector('.eula-buttons button.on').disabled; i++) await new Promise((r) => setTimeout(r, 20));
       document.querySelector('.eula-buttons button.on').click();
       return true;`,
      label,
    );
    while (!(await this.eval<boolean>(`return !!document.querySelector('.app');`, label))) {
      if (Date.now() > deadline) throw new Error(`window ${label} did not show the application after the terms\n${this.output}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async waitExit(timeoutMs = 30_000): Promise<number | null> {
    let timer: NodeJS.Timeout | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(`program did not exit\n${this.output}`)), timeoutMs);
    });
    try {
      return await Promise.race([this.exited, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  async kill(): Promise<void> {
    this.control.close();
    if (this.process.exitCode === null && this.process.signalCode === null) {
      if (this.process.spawnargs[0] !== programPath && this.process.pid !== undefined) {
        try {
          process.kill(-this.process.pid, 'SIGKILL');
        } catch {
          // the group is gone already
        }
      }
      this.process.kill('SIGKILL');
      await this.exited;
    }
  }
}

function currentTestFile(): string {
  try {
    return path.basename(expect.getState().testPath ?? '');
  } catch {
    return '';
  }
}

/**
 * A page that ended under a journey shows in the test output even when the
 * journey passed. Where its process crashed and the journey did not kill it
 * (Program.killPages), the test command's log of such crashes
 * (VELUMIX_PAGE_CRASH_LOG) gets a line: the test file's name, then what the
 * program said; the test command runs a file that failed after a crash once
 * more (scripts/e2e-rerun.mjs).
 */
function reportPageEnds(testFile: string, ends: string[], endedByJourney: Set<number>): void {
  if (ends.length === 0) return;
  console.warn(`${testFile}: ${ends.map((l, i) => (endedByJourney.has(i) ? `${l} (killed by the journey)` : l)).join('; ')}`);
  const log = process.env.VELUMIX_PAGE_CRASH_LOG;
  const crashed = ends.filter((l, i) => l.endsWith('ended: crashed') && !endedByJourney.has(i));
  if (log && testFile && crashed.length > 0) appendFileSync(log, `${testFile}\t${crashed.join(' ; ')}\n`);
}

export function tempDir(prefix: string): string {
  return mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function removeDir(dir: string): void {
  // The web view's helper processes may still be writing caches for a moment
  // after the program has gone: clean up as far as possible.
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch {
    // a temporary folder left behind
  }
}

/** Starts the program; the caller kills it (or waits for its exit). */
export async function launch(options: LaunchOptions = {}): Promise<Program> {
  const binary = options.program ?? programPath;
  if (!existsSync(binary)) throw new Error(`no test build at ${binary}`);
  launches += 1;
  const dataHome = options.dataHome ?? tempDir('vx-e2e-data-');
  const appId = options.appId ?? `com.quillam.test.p${process.pid}n${launches}`;
  const screen = options.privateDisplay ? await startPrivateDisplay() : null;
  const socketPath = options.env?.QMX_TEST_CONTROL ?? path.join(os.tmpdir(), `vx-control-${process.pid}-${launches}.sock`);
  const [command, ...wrapped] = [...(options.wrapper ?? []), binary, ...(options.args ?? [])];
  const child = spawn(command, wrapped, {
    cwd: options.cwd ?? repoRoot,
    env: {
      ...process.env,
      XDG_DATA_HOME: dataHome,
      XDG_CACHE_HOME: path.join(dataHome, 'cache'),
      QMX_APP_ID: appId,
      QMX_TEST_CONTROL: socketPath,
      ...(screen ? { DISPLAY: screen.display } : {}),
      ...options.env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    // A wrapped program is ended with its wrapper: they form a group of their own.
    detached: options.wrapper !== undefined,
  });
  if (screen) child.on('exit', () => screen.close());
  const control = await Control.connect(socketPath, Date.now() + 30_000);
  const program = new Program(child, control, dataHome, appId, screen?.display);
  if (options.waitReady !== false) {
    await program.waitReady();
    if (options.acceptTerms !== false) await program.acceptTerms();
  }
  return program;
}

/** Runs a later start of the program against a running one; gives its exit code. */
export function laterStart(first: Program, args: string[], cwd: string): Promise<number | null> {
  return new Promise((resolve) => {
    const child = spawn(programPath, args, {
      cwd,
      env: { ...process.env, XDG_DATA_HOME: first.dataHome, QMX_APP_ID: first.appId },
      stdio: 'ignore',
    });
    child.on('exit', (code) => resolve(code));
  });
}
