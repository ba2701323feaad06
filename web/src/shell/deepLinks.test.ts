import { describe, expect, it, vi } from 'vitest';
import { parseDeepLink, splitOpened } from './deepLinks';

describe('parseDeepLink', () => {
  it.each([
    ['velumix://hn/0012345', { hn: '0012345' }],
    ['velumix://hn/123?study=1.2.840.1', { hn: '123', study: '1.2.840.1' }],
    ['velumix://open?hn=42&study=1.2', { hn: '42', study: '1.2' }],
    ['velumix://hn/123?study=12345', { hn: '123' }],
    [`velumix://hn/7?study=1.${'2'.repeat(63)}`, { hn: '7' }],
    [`velumix://hn/7?study=1.${'2'.repeat(62)}`, { hn: '7', study: `1.${'2'.repeat(62)}` }],
    ['velumix://hn/7?study=1..2', { hn: '7' }],
    ['velumix://hn/7/extra/parts', { hn: '7' }],
    ['velumix://x?hn=%2042%20', { hn: '42' }],
    ['velumix://hn/1234567890', null],
    ['velumix://hn/12a4', null],
    ['velumix://HN/123', null],
    ['velumix://hn/?hn=5', null],
    ['other://hn/5', null],
    ['not a url', null],
    ['velumix://hn/๑๒๓', null],
  ])('%s', (link, expected) => {
    expect(parseDeepLink(link)).toEqual(expected);
  });
});

describe('splitOpened', () => {
  it('keeps paths and valid links in order and drops bad links', () => {
    expect(splitOpened(['/a', 'velumix://hn/1', 'velumix://hn/x', 'C:\\b'])).toEqual({
      paths: ['/a', 'C:\\b'],
      links: [{ hn: '1' }],
    });
  });
});

describe('watchOpened', () => {
  it('takes once the listener is ready and again on every qmx-opened', async () => {
    let fire: () => void = () => {};
    const answers = [['/x', 'velumix://hn/9'], [], ['/y']];
    vi.doMock('./bridge', () => ({
      invoke: vi.fn(async () => answers.shift() ?? []),
      listen: vi.fn(async (_e: string, handler: () => void) => {
        fire = handler;
        return () => {};
      }),
    }));
    vi.resetModules();
    const { watchOpened } = await import('./deepLinks');
    const got: unknown[] = [];
    const stop = watchOpened((paths, links) => got.push({ paths, links }));
    await vi.waitFor(() => expect(got).toHaveLength(1));
    fire();
    fire();
    await vi.waitFor(() => expect(got).toHaveLength(2));
    expect(got).toEqual([
      { paths: ['/x'], links: [{ hn: '9' }] },
      { paths: ['/y'], links: [] },
    ]);
    stop();
    vi.doUnmock('./bridge');
  });

  it('delivers the items taken at the start first, before those of any qmx-opened', async () => {
    let fire: () => void = () => {};
    let answerStart: (items: string[]) => void = () => {};
    const started = new Promise<string[]>((resolve) => (answerStart = resolve));
    const answers: Promise<string[]>[] = [started, Promise.resolve(['/handed-over']), Promise.resolve([])];
    const invoke = vi.fn(() => answers.shift() ?? Promise.resolve([]));
    vi.doMock('./bridge', () => ({
      inShell: true,
      invoke,
      listen: vi.fn(async (_e: string, handler: () => void) => {
        fire = handler;
        return () => {};
      }),
    }));
    vi.resetModules();
    const { takeOpenedEarly, watchOpened } = await import('./deepLinks');
    takeOpenedEarly();
    takeOpenedEarly();
    expect(invoke).toHaveBeenCalledTimes(1);
    const got: string[][] = [];
    const stop = watchOpened((paths) => got.push(paths));
    fire();
    await new Promise((r) => setTimeout(r, 10));
    expect(got).toEqual([]);
    answerStart(['/started-with']);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(3));
    await vi.waitFor(() => expect(got).toHaveLength(2));
    expect(got).toEqual([['/started-with'], ['/handed-over']]);
    stop();
    vi.doUnmock('./bridge');
  });
});
