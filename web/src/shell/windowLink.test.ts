import { describe, expect, it } from 'vitest';
import { acceptsLink, pairOfLabel } from './windowLink';

describe('pairOfLabel', () => {
  it.each([
    ['main', 0], ['second', 0], ['p1', 1], ['p1-second', 1], ['p2-second', 2], ['p12', 12], ['p', 0], ['p-second', 0], ['px', 0], ['p1-secondx', 0],
  ])('%s', (label, pair) => expect(pairOfLabel(label)).toBe(pair));
});

describe('acceptance', () => {
  const self = { instanceId: 'me', pairNumber: 0 };
  const env = (from: string, pair: number, type: string) => ({ from, pair, message: { type } });
  it.each([
    [env('me', 0, 'tool'), false],
    [env('other', 0, 'tool'), true],
    [env('other', 2, 'tool'), false],
    [env('other', 2, 'hidden'), true],
    [env('other', 1, 'measured'), true],
    [env('other', 1, 'feedback?'), true],
    [env('app', 0, 'bye'), true],
    [env('app', 1, 'bye'), false],
    [env('other', 0, 'no-such-type'), true],
    [null, false],
    [{ from: 'x', pair: 0 }, false],
  ])('%o', (envelope, accepted) => expect(acceptsLink(envelope, self)).toBe(accepted));
});
