// Naturalising a file's metadata in workers: the imaging library's reader
// takes a few milliseconds per file on the page's one thread, which a PACS
// load or a folder of hundreds of files pays for every image. A worker gets
// a copy of the file and hands back the naturalised metadata with its pixel
// buffers moved; a few workers read files side by side. Until a worker has
// started (and where there is none) files are naturalised on the page's
// thread as before, so the first image of a load never waits for one. The
// workers end after a few idle seconds and start again with the next load.

import { restoreArrayLikes } from './arrayLikes';

type Answer = { id: number; natural: Record<string, unknown>; arrayLikes: (string | number)[][] } | { id: number; error: string };
type Waiting = { resolve(natural: Record<string, unknown>): void; reject(error: Error): void };

interface Reader {
  worker: Worker;
  ready: boolean;
  waiting: Map<number, Waiting>;
}

/** Workers reading at once: enough to keep up with six transfers, few enough to leave the decoders cores. */
export const naturalizeWorkers = 3;
export const naturalizeIdleMs = 5000;

let readers: Reader[] | undefined;
let nextId = 1;
let idleTimer: ReturnType<typeof setTimeout> | undefined;

/** Ends every worker once none has had anything to read for a while. */
function endWhenIdle(): void {
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    if (!readers || readers.some((r) => r.waiting.size > 0)) return;
    for (const r of readers) r.worker.terminate();
    readers = undefined;
  }, naturalizeIdleMs);
}

function stop(reader: Reader): void {
  reader.worker.terminate();
  readers = readers?.filter((r) => r !== reader);
  for (const w of reader.waiting.values()) w.reject(new Error('the metadata reader stopped'));
  reader.waiting.clear();
}

function startReader(): Reader | null {
  let worker: Worker;
  try {
    worker = new Worker(new URL('./naturalize.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
  const reader: Reader = { worker, ready: false, waiting: new Map() };
  worker.onmessage = (event: MessageEvent<Answer | { ready: true }>) => {
    const data = event.data;
    if ('ready' in data) {
      reader.ready = true;
      return;
    }
    const w = reader.waiting.get(data.id);
    reader.waiting.delete(data.id);
    if (!w) return;
    if ('error' in data) w.reject(new Error(data.error));
    else {
      restoreArrayLikes(data.natural, data.arrayLikes);
      w.resolve(data.natural);
    }
    endWhenIdle();
  };
  worker.onerror = () => stop(reader);
  return reader;
}

function startReaders(): Reader[] {
  if (readers) return readers;
  readers = [];
  if (typeof Worker === 'undefined') return readers;
  for (let i = 0; i < naturalizeWorkers; i++) {
    const reader = startReader();
    if (reader) readers.push(reader);
  }
  return readers;
}

/**
 * The file's naturalised metadata from a worker, or undefined when no worker
 * is (yet) there and the caller naturalises the file itself. Rejects as the
 * reader does on a file it cannot read.
 */
export function naturalizeOffThread(file: ArrayBuffer): Promise<Record<string, unknown>> | undefined {
  let reader: Reader | undefined;
  for (const r of startReaders()) if (r.ready && (!reader || r.waiting.size < reader.waiting.size)) reader = r;
  if (!reader) return undefined;
  const id = nextId++;
  const { waiting } = reader;
  const answer = new Promise<Record<string, unknown>>((resolve, reject) => waiting.set(id, { resolve, reject }));
  endWhenIdle();
  try {
    reader.worker.postMessage({ id, file });
  } catch {
    waiting.delete(id);
    return undefined;
  }
  return answer;
}
