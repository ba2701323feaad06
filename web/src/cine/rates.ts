// The cine rate table and the step from one rate to the next.

export const cineRates: readonly number[] = [2, 4, 6, 8, 10, 12, 15, 20, 24, 30, 40, 60];

/**
 * The table rate one step up (+1) or down (−1) from the current rate. A rate
 * between two table values steps to the neighbour in that direction; the
 * ends stay; a rate below the slowest table value stays when stepped down
 * (slower must never play faster).
 */
export function nextCineRate(current: number, direction: 1 | -1): number {
  const last = cineRates.length - 1;
  if (direction < 0 && current < cineRates[0]) return current;
  const i = cineRates.findIndex((rate) => rate >= current);
  let base: number;
  if (i < 0) base = last;
  else if (cineRates[i] === current) base = i;
  else base = direction > 0 ? i - 1 : i;
  return cineRates[Math.max(0, Math.min(last, base + direction))];
}
