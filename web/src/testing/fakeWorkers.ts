// Workers of the imaging library's worker manager, made on message ports, for
// the browser tests of how the page's build runs its workers: each answers
// `work(ms)` after ms with its own number, and its starts and ends are noted.
import { getWebWorkerManager } from '@cornerstonejs/core';
import { expose } from 'comlink';

interface Manager {
  registerWorker(name: string, fn: () => unknown, options: Record<string, unknown>): void;
  executeTask(name: string, method: string, args: unknown): Promise<number>;
}

const logs = new Map<string, { started: number; ended: number[] }>();
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export const fakeWorkerHarness = {
  /** Registers a kind of fake worker with the page's worker manager. */
  fakeWorkers(name: string, maxWorkerInstances: number, idleMs?: number) {
    const log = { started: 0, ended: [] as number[] };
    logs.set(name, log);
    const workerFn = () => {
      const n = log.started++;
      const { port1, port2 } = new MessageChannel();
      expose({ work: async (ms: number) => (await sleep(ms), n) }, port2);
      return Object.assign(port1, {
        terminate() {
          log.ended.push(n);
          port1.close();
          port2.close();
        },
      });
    };
    const autoTerminateOnIdle = idleMs === undefined ? undefined : { enabled: true, idleTimeThreshold: idleMs };
    (getWebWorkerManager() as unknown as Manager).registerWorker(name, workerFn, { maxWorkerInstances, autoTerminateOnIdle });
    return { started: log.started };
  },
  /** Runs one task per duration at once; gives the numbers of the workers that answered. */
  fakeTasks(name: string, durations: number[]) {
    return Promise.all(durations.map((ms) => (getWebWorkerManager() as unknown as Manager).executeTask(name, 'work', ms)));
  },
  fakeWorkerLog: (name: string) => logs.get(name),
};
