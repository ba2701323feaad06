import { describe, expect, it } from 'vitest';
import { createDownloadQueue, isPacsCancelled, pacsPriority } from './downloadQueue';

const { view, first, thumbnail, shown, background } = pacsPriority;

/** A queue whose transfers wait until the test finishes them. */
function harness() {
  const running = new Map<string, { resolve(v: string): void; reject(e: unknown): void }>();
  const started: string[] = [];
  let calls = 0;
  const queue = createDownloadQueue<string>(
    (id) =>
      new Promise<string>((resolve, reject) => {
        calls += 1;
        started.push(id);
        running.set(id, { resolve, reject });
      }),
  );
  const finish = async (id: string) => {
    running.get(id)!.resolve(`file ${id}`);
    running.delete(id);
    await new Promise((r) => setTimeout(r, 0));
  };
  const ask = (id: string, priority: number) => {
    const p = queue.request(id, priority);
    p.catch(() => {});
    return p;
  };
  return { queue, started, running, finish, ask, calls: () => calls };
}

describe('download queue scheduling', () => {
  // Each row: requests made in order, then which start at once and in which order the rest wait.
  const table: { name: string; requests: [string, number][]; startsNow: string[]; waiting: string[] }[] = [
    {
      name: 'five background transfers leave the sixth slot to a view or first request',
      requests: [['b1', background], ['b2', background], ['b3', background], ['b4', background], ['b5', background], ['b6', background], ['v', view]],
      startsNow: ['b1', 'b2', 'b3', 'b4', 'b5', 'v'],
      waiting: ['b6'],
    },
    {
      name: 'thumbnails count as low priority too',
      requests: [['t1', thumbnail], ['t2', thumbnail], ['t3', thumbnail], ['t4', thumbnail], ['t5', thumbnail], ['t6', thumbnail], ['f', first]],
      startsNow: ['t1', 't2', 't3', 't4', 't5', 'f'],
      waiting: ['t6'],
    },
    {
      name: 'six urgent transfers fill every slot; the rest wait by priority, the newest view first',
      requests: [['f1', first], ['f2', first], ['f3', first], ['f4', first], ['f5', first], ['f6', first], ['b', background], ['f7', first], ['v1', view], ['v2', view]],
      startsNow: ['f1', 'f2', 'f3', 'f4', 'f5', 'f6'],
      waiting: ['v2', 'v1', 'f7', 'b'],
    },
  ];

  it.each(table)('$name', ({ requests, startsNow, waiting }) => {
    const h = harness();
    for (const [id, priority] of requests) h.ask(id, priority);
    expect(h.started).toEqual(startsNow);
    expect(h.queue.waitingOrder()).toEqual(waiting);
  });

  it('a view request waits for the first free slot, then goes before every waiting request', async () => {
    const h = harness();
    for (let i = 1; i <= 6; i++) h.ask(`f${i}`, first);
    h.ask('b', background);
    h.ask('f7', first);
    h.ask('v', view);
    expect(h.started).toHaveLength(6);
    await h.finish('f1');
    expect(h.started.at(-1)).toBe('v');
    await h.finish('f2');
    expect(h.started.at(-1)).toBe('f7');
  });

  it('scrolling quickly: the image shown last is fetched before those scrolled past', async () => {
    const h = harness();
    for (let i = 1; i <= 6; i++) h.ask(`busy${i}`, first);
    for (const id of ['i1', 'i2', 'i3']) h.ask(id, background);
    for (const id of ['i1', 'i2', 'i3']) h.queue.raise(id, view);
    expect(h.queue.waitingOrder()).toEqual(['i3', 'i2', 'i1']);
  });

  it('images in the cells go in display order, and fall back when no cell shows them any more', () => {
    const h = harness();
    for (let i = 1; i <= 6; i++) h.ask(`busy${i}`, first);
    for (const id of ['a', 'b', 'c', 'd']) h.ask(id, background);
    h.queue.setShownOrder(['c', 'a', 'x']);
    expect(h.queue.waitingOrder()).toEqual(['c', 'a', 'b', 'd']);
    h.queue.setShownOrder(['d']);
    expect(h.queue.waitingOrder()).toEqual(['d', 'a', 'b', 'c']);
  });

  it('two requests for one id make one download; the more urgent priority wins while it waits', async () => {
    const h = harness();
    for (let i = 1; i <= 6; i++) h.ask(`busy${i}`, first);
    h.ask('x', background);
    const one = h.ask('y', background);
    const two = h.ask('y', first);
    expect(one).toBe(two);
    expect(h.queue.waitingOrder()).toEqual(['y', 'x']);
    await h.finish('busy1');
    await h.finish('y');
    expect(await two).toBe('file y');
    expect(h.started.filter((id) => id === 'y')).toHaveLength(1);
  });

  it('a failed download leaves no trace: asking again starts a new one', async () => {
    const h = harness();
    const p = h.ask('a', view);
    h.running.get('a')!.reject(new Error('PACS ตอบกลับผิดพลาด (HTTP 500)'));
    await expect(p).rejects.toThrow('HTTP 500');
    expect(h.queue.promiseOf('a')).toBeUndefined();
    h.ask('a', view);
    expect(h.started).toEqual(['a', 'a']);
  });

  it('reset cancels what waits; transfers of the old generation do not disturb the new counters', async () => {
    const h = harness();
    const old = Array.from({ length: 7 }, (_, i) => h.ask(`o${i}`, first));
    h.queue.reset();
    await expect(old[6]).rejects.toSatisfy(isPacsCancelled);
    expect(h.queue.active()).toEqual({ all: 0, low: 0 });
    for (let i = 1; i <= 6; i++) h.ask(`n${i}`, first);
    await h.finish('o0');
    await h.finish('o1');
    expect(h.queue.active()).toEqual({ all: 6, low: 0 });
    h.ask('n7', view);
    expect(h.started).not.toContain('n7');
  });

  it('dropping ids cancels their waiting requests and forgets their results', async () => {
    const h = harness();
    for (let i = 1; i <= 6; i++) h.ask(`busy${i}`, first);
    const waiting = h.ask('w', shown);
    h.queue.drop(['w', 'busy1']);
    await expect(waiting).rejects.toSatisfy(isPacsCancelled);
    expect(h.queue.promiseOf('busy1')).toBeUndefined();
    expect(h.queue.waitingOrder()).toEqual([]);
  });
});
