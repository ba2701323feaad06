// Which image a series thumbnail shows: the middle one, switched late while
// a series grows during its download so that it is not redrawn at every
// new image.

export const thumbSettleMs = 2000;

/** Middle index of n ids: 0 for at most 2, else floor((n − 1) / 2). */
export function middleIndex(n: number): number {
  return n <= 2 ? 0 : Math.floor((n - 1) / 2);
}

/**
 * After the list changed: switch to the new middle id now, later (after
 * `thumbSettleMs`, when the shown id is still in the list within n / 4 of
 * the new middle), or not at all (the middle is already shown).
 */
export function thumbSwitch(shown: string | undefined, imageIds: readonly string[]): 'keep' | 'later' | 'now' {
  if (imageIds.length === 0) return shown === undefined ? 'keep' : 'now';
  const middle = middleIndex(imageIds.length);
  if (imageIds[middle] === shown) return 'keep';
  const at = shown === undefined ? -1 : imageIds.indexOf(shown);
  if (at >= 0 && Math.abs(at - middle) <= imageIds.length / 4) return 'later';
  return 'now';
}
