// The prioritised download queue of PACS images: at most six transfers at
// once, at most five of them for low priorities (so an image the user looks
// at always finds a slot), the newest "view" request first, images of the
// cells in display order, and one generation counter that cancels
// everything at once. It knows ids only; what a download does is given.

export const pacsPriority = { view: 0, first: 1, thumbnail: 2, shown: 3, background: 4 } as const;
export type PacsPriority = (typeof pacsPriority)[keyof typeof pacsPriority];

export const maxTransfers = 6;
export const maxLowTransfers = 5;

/** The message of every cancellation. */
export class PacsCancelled extends Error {
  readonly cancelled = true;
  constructor() {
    super('ยกเลิกแล้ว');
    this.name = 'PacsCancelled';
  }
}

export const isPacsCancelled = (error: unknown): boolean => error instanceof PacsCancelled;

interface Request<T> {
  id: string;
  priority: number;
  base: number;
  seq: number;
  resolve(value: T): void;
  reject(error: unknown): void;
}

/** Runs one transfer; `generation` is the queue's generation when it started. */
export type Transfer<T> = (id: string, generation: number) => Promise<T>;

export interface DownloadQueue<T> {
  /** The id's download (one per id while it lives; a failed one may be asked again). */
  request(id: string, priority: number): Promise<T>;
  /** Makes a waiting request more urgent; "view" also makes it the newest. */
  raise(id: string, priority: number): void;
  /** The display order of the images in the cells, most wanted first. */
  setShownOrder(ids: readonly string[]): void;
  /** The promise of an id's download, if one was asked for and did not fail. */
  promiseOf(id: string): Promise<T> | undefined;
  /** Cancels the waiting requests of these ids and forgets their results. */
  drop(ids: Iterable<string>): void;
  /** Cancels everything; transfers still running end as cancelled. */
  reset(): void;
  generation(): number;
  /** Transfers running now (tests, progress). */
  active(): { all: number; low: number };
  /** Ids waiting, in the order they would start (tests). */
  waitingOrder(): string[];
}

export function createDownloadQueue<T>(transfer: Transfer<T>): DownloadQueue<T> {
  let waiting: Request<T>[] = [];
  const waitingById = new Map<string, Request<T>>();
  const promises = new Map<string, Promise<T>>();
  let shownOrder = new Map<string, number>();
  let activeCount = 0;
  let activeLowCount = 0;
  let generation = 0;
  let nextSeq = 0;

  const effective = (id: string, base: number) => (shownOrder.has(id) ? Math.min(base, pacsPriority.shown) : base);

  const goesBefore = (a: Request<T>, b: Request<T>): boolean => {
    if (a.priority !== b.priority) return a.priority < b.priority;
    if (a.priority === pacsPriority.view) return a.seq > b.seq;
    if (a.priority === pacsPriority.shown) {
      const oa = shownOrder.get(a.id) ?? Infinity;
      const ob = shownOrder.get(b.id) ?? Infinity;
      if (oa !== ob) return oa < ob;
    }
    return a.seq < b.seq;
  };

  const isLow = (priority: number) => priority >= pacsPriority.thumbnail;

  const next = (): Request<T> | undefined => {
    let best: Request<T> | undefined;
    for (const r of waiting) {
      if (isLow(r.priority) && activeLowCount >= maxLowTransfers) continue;
      if (!best || goesBefore(r, best)) best = r;
    }
    return best;
  };

  const pump = () => {
    while (activeCount < maxTransfers) {
      const r = next();
      if (!r) return;
      waiting = waiting.filter((w) => w !== r);
      waitingById.delete(r.id);
      const low = isLow(r.priority);
      activeCount += 1;
      if (low) activeLowCount += 1;
      const started = generation;
      transfer(r.id, started).then(r.resolve, r.reject).finally(() => {
        if (generation !== started) return;
        activeCount -= 1;
        if (low) activeLowCount -= 1;
        pump();
      });
    }
  };

  const raise = (id: string, priority: number) => {
    const r = waitingById.get(id);
    if (!r) return;
    r.priority = Math.min(r.priority, priority);
    r.base = Math.min(r.base, priority);
    if (priority === pacsPriority.view) r.seq = nextSeq++;
    pump();
  };

  const request = (id: string, priority: number): Promise<T> => {
    const existing = promises.get(id);
    if (existing) {
      raise(id, priority);
      return existing;
    }
    let r!: Request<T>;
    const promise = new Promise<T>((resolve, reject) => {
      r = { id, base: priority, priority: effective(id, priority), seq: nextSeq++, resolve, reject };
    });
    waiting.push(r);
    waitingById.set(id, r);
    promises.set(id, promise);
    promise.catch(() => {
      if (promises.get(id) === promise) promises.delete(id);
    });
    pump();
    return promise;
  };

  const setShownOrder = (ids: readonly string[]) => {
    const order = new Map<string, number>();
    ids.forEach((id, i) => {
      if (!order.has(id)) order.set(id, i);
    });
    for (const [id, r] of waitingById) {
      if (shownOrder.has(id) && !order.has(id)) r.priority = r.base;
    }
    shownOrder = order;
    for (const [id, r] of waitingById) if (order.has(id)) r.priority = effective(id, r.base);
    pump();
  };

  const drop = (ids: Iterable<string>) => {
    for (const id of ids) {
      const r = waitingById.get(id);
      if (r) {
        waitingById.delete(id);
        waiting = waiting.filter((w) => w !== r);
        r.reject(new PacsCancelled());
      }
      promises.delete(id);
    }
  };

  const reset = () => {
    generation += 1;
    const cancelled = waiting;
    waiting = [];
    waitingById.clear();
    shownOrder = new Map();
    promises.clear();
    activeCount = 0;
    activeLowCount = 0;
    for (const r of cancelled) r.reject(new PacsCancelled());
  };

  return {
    request,
    raise,
    setShownOrder,
    promiseOf: (id) => promises.get(id),
    drop,
    reset,
    generation: () => generation,
    active: () => ({ all: activeCount, low: activeLowCount }),
    waitingOrder() {
      const rest = [...waiting];
      const out: string[] = [];
      while (rest.length > 0) {
        let best = rest[0];
        for (const r of rest) if (goesBefore(r, best)) best = r;
        out.push(best.id);
        rest.splice(rest.indexOf(best), 1);
      }
      return out;
    },
  };
}
