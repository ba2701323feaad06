import { utilities } from '@cornerstonejs/metadata';
import { describe, expect, it } from 'vitest';
import { fixture } from '../testing/fixtures';
import { arrayLikePaths, restoreArrayLikes } from './arrayLikes';

/** Naturalised by the imaging library's reader, as the page and its workers do. */
async function naturalized(file: string): Promise<Record<string, unknown>> {
  return (await utilities.naturalizePart10Buffer(fixture(file).buffer as ArrayBuffer)) as Record<string, unknown>;
}

/** What a worker's answer carries: a structured clone of the metadata and the paths of its array-like items. */
function carried(natural: Record<string, unknown>): Record<string, unknown> {
  const paths = structuredClone(arrayLikePaths(natural));
  const copy = structuredClone(natural);
  restoreArrayLikes(copy, paths);
  return copy;
}

describe('metadata naturalised in a worker', () => {
  it.each(['toolkit/enhanced-ct-1-frame.dcm', 'toolkit/rle-dose16-dcmtk.dcm', 'toolkit/jpeg-ybr-dcmtk.dcm'])(
    '%s reads on the page as where it was read',
    async (file) => {
      const natural = await naturalized(file);
      const copy = carried(natural);
      expect(copy).toEqual(natural);
      type Item = { PixelValueTransformationSequence?: ArrayLike<{ RescaleIntercept?: unknown }> };
      const shared = (n: Record<string, unknown>) =>
        (n.SharedFunctionalGroupsSequence as ArrayLike<Item> | undefined)?.[0]?.PixelValueTransformationSequence?.[0]?.RescaleIntercept;
      expect(shared(copy)).toEqual(shared(natural));
      // single items answer as lists of one, as the library's modules read them
      for (const path of arrayLikePaths(natural)) {
        const at = (n: unknown) => path.reduce<unknown>((v, k) => (v as Record<string | number, unknown>)[k], n) as ArrayLike<unknown>;
        expect(at(copy).length).toBe(1);
        expect(at(copy)[0]).toBe(at(copy));
        expect([...(at(copy) as unknown as Iterable<unknown>)]).toEqual([at(copy)]);
      }
    },
  );

  it('the enhanced CT has single-item sequences to carry, and a plain clone loses them', async () => {
    const natural = await naturalized('toolkit/enhanced-ct-1-frame.dcm');
    expect(arrayLikePaths(natural)).toContainEqual(['SharedFunctionalGroupsSequence']);
    const plain = structuredClone(natural) as { SharedFunctionalGroupsSequence: ArrayLike<unknown> };
    expect(plain.SharedFunctionalGroupsSequence[0]).toBeUndefined();
  });
});
