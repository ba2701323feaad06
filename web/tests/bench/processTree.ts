// A program as the system sees it: every process it started (for Velumix the
// program, WebKit's web and network processes and any helper), their CPU time
// and their memory (PSS), read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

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

/** User + system CPU seconds of one process (all its threads, also ended ones). */
function cpuSeconds(pid: number): number {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
  } catch {
    return NaN;
  }
}

/** PSS of the whole tree in MiB. */
export function treePss(pid: number): number {
  let kib = 0;
  for (const p of processTree(pid)) {
    try {
      kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone
    }
  }
  return kib / 1024;
}

/**
 * Follows a tree's CPU time while it runs: the tree is looked at every
 * `everyMs`, and a process that ended counts with what it had used when last
 * seen. `total()` is the CPU seconds of every process seen so far.
 */
export function cpuWatch(pid: number, everyMs = 200): { total(): number; stop(): void } {
  const seen = new Map<number, number>();
  const look = () => {
    for (const p of processTree(pid)) {
      const used = cpuSeconds(p);
      if (Number.isFinite(used)) seen.set(p, Math.max(used, seen.get(p) ?? 0));
    }
  };
  look();
  const timer = setInterval(look, everyMs);
  return {
    total: () => {
      look();
      return [...seen.values()].reduce((a, b) => a + b, 0);
    },
    stop: () => clearInterval(timer),
  };
}
