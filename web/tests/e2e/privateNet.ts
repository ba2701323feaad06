// A network namespace of its own with only loopback, for tests that start
// DICOM peers and the gateway stand-in beside the program: everything of
// one test file runs inside it, on fixed ports, apart from other tests.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';

export class PrivateNet {
  private constructor(private holder: ChildProcess | null) {}

  /** The namespace this process already runs in (a benchmark's script entered one of its own). */
  static here(): PrivateNet {
    return new PrivateNet(null);
  }

  /** Opens the namespace (a sleeping holder process keeps it alive). */
  static async open(): Promise<PrivateNet> {
    const holder = spawn('unshare', ['-n', 'sh', '-c', 'ip link set lo up && echo up && exec sleep 86400'], { stdio: ['ignore', 'pipe', 'inherit'] });
    await new Promise<void>((resolve, reject) => {
      holder.stdout!.once('data', () => resolve());
      holder.once('exit', (code) => reject(new Error(`unshare ended with ${code}`)));
    });
    return new PrivateNet(holder);
  }

  /** The prefix that runs a command inside. */
  get prefix(): string[] {
    return this.holder ? ['nsenter', '-t', String(this.holder.pid), '-n'] : [];
  }

  /** Starts a long-running command inside; its stdin stays open until it is killed. */
  start(command: string, args: string[]): ChildProcess {
    const [c, ...rest] = [...this.prefix, command, ...args];
    return spawn(c, rest, { stdio: ['pipe', 'pipe', 'pipe'] });
  }

  /** Runs a command inside to its end; throws with its output when it fails. */
  run(command: string, args: string[], timeoutMs = 60_000): string {
    const [c, ...rest] = [...this.prefix, command, ...args];
    const result = spawnSync(c, rest, { encoding: 'utf8', timeout: timeoutMs });
    if (result.status !== 0) throw new Error(`${command} failed (${result.status}): ${result.stdout}${result.stderr}`);
    return result.stdout;
  }

  /** Waits until something listens on a port inside. */
  async waitForPort(port: number, timeoutMs = 20_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const [c, ...rest] = [...this.prefix, 'bash', '-c', `echo > /dev/tcp/127.0.0.1/${port}`];
      const probe = spawnSync(c, rest, { stdio: 'ignore' });
      if (probe.status === 0) return;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`nothing listens on ${port}`);
  }

  close(): void {
    this.holder?.kill('SIGKILL');
  }
}
