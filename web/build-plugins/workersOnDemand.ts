// The imaging library's web workers, as many as it may use but only while
// they work:
// - a kind of worker started all its instances when it was registered (the
//   DICOM image loader: four decoding workers at start, each loading its
//   script); now the first starts at once and the others when the work needs
//   them;
// - the decoding workers now end after 10 s without work (their memory goes
//   back) and start again with the next image to decode;
// - a worker still busy with its first task counted as idle, so the idle check
//   could end it in the middle of that task, whose answer then never came; and
//   once instances had ended, every task went to one worker. Both are mended.

import type { Plugin } from 'vite';
import { libraryPatches, type LibraryPatch } from './libraryPatches';

const manager = /@cornerstonejs\/core\/dist\/esm\/webWorkerManager\/webWorkerManager\.js$/;

const patches: LibraryPatch[] = [
  {
    file: manager,
    from: `        for (let i = 0; i < maxWorkerInstances; i++) {
            const worker = workerFn();
            workerProperties.instances.push(Comlink.wrap(worker));
            workerProperties.nativeWorkers.push(worker);
            workerProperties.workerFn = workerFn;
        }`,
    to: `        workerProperties.workerFn = workerFn;
        for (let i = 0; i < maxWorkerInstances; i++) {
            const worker = i === 0 ? workerFn() : null;
            workerProperties.instances.push(worker ? Comlink.wrap(worker) : null);
            workerProperties.nativeWorkers.push(worker);
        }`,
  },
  {
    file: manager,
    from: `        const workerInstances = workerProperties.instances.filter((instance) => instance !== null);`,
    to: `        const workerInstances = workerProperties.instances;`,
  },
  {
    file: manager,
    from: `            const isWorkerActive = lastActiveTime !== null && workerProperties.loadCounters[index] > 0;`,
    to: `            const isWorkerActive = workerProperties.loadCounters[index] > 0;`,
  },
  {
    file: /@cornerstonejs\/dicom-image-loader\/dist\/esm\/init\.js$/,
    from: `        maxWorkerInstances: maxWorkers,`,
    to: `        maxWorkerInstances: maxWorkers,
        autoTerminateOnIdle: { enabled: true, idleTimeThreshold: 10000 },`,
  },
];

export function workersOnDemand(): Plugin {
  return libraryPatches('velumix-workers-on-demand', 'the workers-on-demand patch', patches);
}
