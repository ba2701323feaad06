// A program as the system sees it: every process it started (for Velumix the
// program, WebKit's web and network processes and any helper), their CPU time
// and their memory (PSS), read from /proc; both also broken down, by process
// and by kind of thread, to show where they go.
import { readFileSync, readdirSync } from 'node:fs';
import { pss } from '../e2e/processMemory';

const ticksPerSecond = 100;

function childrenOf(pid: number): number[] {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((task) => {
      try {
        return readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
      } catch {
        return [];
      }
    });
  } catch {
    return [];
  }
}

/** The process and all its descendants that are alive now. */
export function processTree(pid: number): number[] {
  return [pid, ...childrenOf(pid).flatMap(processTree)];
}

/** The name of a process or thread and its user + system CPU seconds, from a stat file. */
function statOf(path: string): { name: string; cpu: number } | undefined {
  try {
    const stat = readFileSync(path, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), cpu: (Number(fields[11]) + Number(fields[12])) / ticksPerSecond };
  } catch {
    return undefined;
  }
}

/** A thread's kind: its name without a trailing number ("llvmpipe-3" and "llvmpipe-5" are one kind). */
const threadKind = (name: string) => name.replace(/[-:_ ]?\d+$/, '');

/** PSS of one process in MiB (0 once it is gone). */
const pssOf = (pid: number) => pss(pid) / (1024 * 1024);

/** PSS of the whole tree in MiB. */
export function treePss(pid: number): number {
  return processTree(pid).reduce((mib, p) => mib + pssOf(p), 0);
}

/** PSS of the tree in MiB by process name (several processes of one name are added up). */
export function treePssByProcess(pid: number): Record<string, number> {
  const byName: Record<string, number> = {};
  for (const p of processTree(pid)) {
    const name = statOf(`/proc/${p}/stat`)?.name ?? String(p);
    byName[name] = (byName[name] ?? 0) + pssOf(p);
  }
  return byName;
}

/**
 * Follows a tree's CPU time while it runs: the tree is looked at every
 * `everyMs`, and a process that ended counts with what it had used when last
 * seen. `total()` is the CPU seconds of every process seen so far;
 * `byThread()` shares them out by process and kind of thread ("WebKitWebProces
 * / JITWorker"), what threads that ended after the last look had used
 * counting as the process's "ended threads".
 */
export function cpuWatch(pid: number, everyMs = 200): { total(): number; byThread(): Record<string, number>; stop(): void } {
  const seen = new Map<number, { name: string; cpu: number }>();
  const threads = new Map<string, { owner: number; kind: string; cpu: number }>();
  const look = () => {
    for (const p of processTree(pid)) {
      const own = statOf(`/proc/${p}/stat`);
      if (!own || !Number.isFinite(own.cpu)) continue;
      seen.set(p, { name: own.name, cpu: Math.max(own.cpu, seen.get(p)?.cpu ?? 0) });
      let tasks: string[] = [];
      try {
        tasks = readdirSync(`/proc/${p}/task`);
      } catch {
        // gone
      }
      for (const task of tasks) {
        const thread = statOf(`/proc/${p}/task/${task}/stat`);
        const key = `${p}/${task}`;
        if (thread) threads.set(key, { owner: p, kind: threadKind(thread.name), cpu: Math.max(thread.cpu, threads.get(key)?.cpu ?? 0) });
      }
    }
  };
  const byThread = () => {
    const shares: Record<string, number> = {};
    const counted = new Map<number, number>();
    for (const { owner, kind, cpu } of threads.values()) {
      const key = `${seen.get(owner)?.name ?? owner} / ${kind}`;
      shares[key] = (shares[key] ?? 0) + cpu;
      counted.set(owner, (counted.get(owner) ?? 0) + cpu);
    }
    for (const [p, { name, cpu }] of seen) {
      const rest = cpu - (counted.get(p) ?? 0);
      if (rest > 0.005) shares[`${name} / ended threads`] = (shares[`${name} / ended threads`] ?? 0) + rest;
    }
    return shares;
  };
  look();
  const timer = setInterval(look, everyMs);
  return {
    total: () => {
      look();
      return [...seen.values()].reduce((a, b) => a + b.cpu, 0);
    },
    byThread: () => {
      look();
      return byThread();
    },
    stop: () => clearInterval(timer),
  };
}
