import { eventTarget } from '@cornerstonejs/core';
import { Enums } from '@cornerstonejs/tools';
import { afterEach, describe, expect, it } from 'vitest';
import { bleedResultOf, clearAllBleeds, followRemovedLines, storeBleedResult } from './bleedResults';
import type { BleedResult } from './bleedResults';

const viewport = (id: string) => ({ id, render() {} }) as unknown as BleedResult['vp'];

function result(vp: BleedResult['vp'], lines: string[]): BleedResult {
  return { ml: 12, abc2: 10, slices: 5, meanHu: 62, largest: 3, vp, lines };
}

const removed = (uid: string) =>
  eventTarget.dispatchEvent(new CustomEvent(Enums.Events.ANNOTATION_REMOVED, { detail: { annotation: { annotationUID: uid } } }));

describe('bleed results', () => {
  afterEach(() => clearAllBleeds());

  it("removing either drawn line clears that viewport's result and no other", () => {
    const stop = followRemovedLines();
    const [a, b] = [viewport('a'), viewport('b')];
    storeBleedResult(a, result(a, ['axes-a', 'arrow-a']));
    storeBleedResult(b, result(b, ['axes-b', 'arrow-b']));
    removed('unrelated');
    expect(bleedResultOf(a)).toBeDefined();
    removed('arrow-a');
    expect(bleedResultOf(a)).toBeUndefined();
    expect(bleedResultOf(b)).toBeDefined();
    stop();
    removed('axes-b');
    expect(bleedResultOf(b)).toBeDefined();
  });

  it('forgets every result when everything closes', () => {
    const a = viewport('a');
    storeBleedResult(a, result(a, []));
    clearAllBleeds();
    expect(bleedResultOf(a)).toBeUndefined();
  });
});
