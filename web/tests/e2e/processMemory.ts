// The program's memory as the system counts it: proportional set size (PSS)
// from /proc, of one process or of a process and everything under it.
import { readdirSync, readFileSync } from 'node:fs';

/** PSS of one process in bytes; 0 once it is gone. */
export function pss(pid: number): number {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}

/** Each process by its parent. */
function parents(): Map<number, { parent: number; name: string }> {
  const out = new Map<number, { parent: number; name: string }>();
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      out.set(pid, { parent: Number(/PPid:\s+(\d+)/.exec(status)?.[1]), name: /Name:\s+(.+)/.exec(status)?.[1] ?? '' });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

/** `root` and every process under it. */
export function processTree(root: number): number[] {
  const all = parents();
  const inTree = (pid: number): boolean => pid === root || (pid > 1 && all.has(pid) && inTree(all.get(pid)!.parent));
  return [...all.keys()].filter(inTree);
}

/** PSS summed over `root` and every process under it. */
export function treePss(root: number): number {
  return processTree(root).reduce((sum, pid) => sum + pss(pid), 0);
}

/** The program's first web process (its main window's page); 0 when there is none. */
export function webProcessOf(root: number): number {
  const all = parents();
  return processTree(root).find((pid) => all.get(pid)?.name.startsWith('WebKitWebProces')) ?? 0;
}

/** Samples `read` every 100 ms until stopped; gives the highest value seen. */
export function peakOf(read: () => number): { stop(): number } {
  let peak = read();
  const timer = setInterval(() => (peak = Math.max(peak, read())), 100);
  return {
    stop: () => {
      clearInterval(timer);
      return Math.max(peak, read());
    },
  };
}
