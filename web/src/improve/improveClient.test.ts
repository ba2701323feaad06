import { afterEach, describe, expect, it, vi } from 'vitest';

const invoked: Array<[string, unknown]> = [];
vi.mock('../shell/bridge', () => ({
  inShell: true,
  windowLabel: 'main',
  invoke: (command: string, args: unknown) => {
    invoked.push([command, args]);
    return Promise.resolve(null);
  },
  listen: () => Promise.resolve(() => {}),
}));

const client = await import('./improveClient');

const status = (on: boolean) =>
  ({ answered: true, on, chosen: true, day: null, sent: null, deletable: false, deleting: false, ask: false, version: '1.4.5', platform: 'linux-x64' });

afterEach(() => {
  invoked.length = 0;
});

describe('counting', () => {
  it('sends nothing while the status is unknown or off', () => {
    client.countUsage('start');
    client.setImproveStatus(status(false));
    client.countUsage('start');
    expect(invoked).toEqual([]);
    client.setImproveStatus(status(true));
    client.countUse('tags');
    expect(invoked).toEqual([['improve_count', { key: 'use.tags' }]]);
  });

  it('counts a failure at most once per 10 s', () => {
    client.setImproveStatus(status(true));
    client.countFail('open', 1_000_000);
    client.countFail('open', 1_009_999);
    client.countFail('open', 1_010_000);
    expect(invoked.map(([, a]) => a)).toEqual([{ key: 'fail.open' }, { key: 'fail.open' }]);
  });

  it('counts each exam modality once and the size bucket', () => {
    client.setImproveStatus(status(true));
    const series = (modality: string, n: number) => ({ modality, imageIds: new Array(n).fill('x') });
    client.countExam({ series: [series('CT', 50), series('CT', 40), series('KO', 9)] });
    client.countExam({ series: [series('MR', 100)] });
    expect(invoked.map(([, a]) => (a as { key: string }).key)).toEqual([
      'exam.CT', 'exam.other', 'size.lt100', 'exam.MR', 'size.100-500',
    ]);
  });

  it('buckets seconds', () => {
    const cases: Array<[number, string]> = [[0.5, 'lt1'], [1, '1-3'], [2.99, '1-3'], [3, '3-10'], [10, '10-30'], [30, 'gt30']];
    for (const [s, b] of cases) expect(client.secondsBucket(s)).toBe(b);
  });
});

describe('error places', () => {
  it.each([
    ['TypeError: x\n    at f (qmx://app/assets/index-CmcnlKy4.js:12:345)\n    at g (qmx://app/assets/b.js:1:2)', 'index-CmcnlKy4.js:12:345'],
    ['f@qmx://app/assets/dicomText-i-t02uQC.js:7:9\ng@qmx://app/assets/x.js:1:1', 'dicomText-i-t02uQC.js:7:9'],
    ['Error: no place\n    at <anonymous>', ''],
    [undefined, ''],
  ])('%s', (stack, place) => {
    expect(client.errorPlace(stack)).toBe(place);
  });

  it('reports the name and place while counting is on', () => {
    client.setImproveStatus(status(true));
    const e = new RangeError('bad');
    e.stack = 'RangeError: bad\n    at x (qmx://app/assets/index-a.js:1:2)';
    client.reportError(e);
    client.reportError('not an error');
    expect(invoked).toEqual([
      ['improve_error', { name: 'RangeError', place: 'index-a.js:1:2' }],
      ['improve_error', { name: 'Error', place: '' }],
    ]);
  });
});
