// What the user does to measurements as a whole: delete the selected or the
// newest one, clear them all, show or hide them.

import { annotationLibrary } from './annotationLibrary';
import type { Ann } from './annotationLibrary';
import { isSavedTool } from './record';
import { drawingOrderOf } from './store';

/** Every annotation of the twelve measured tools, on every image in memory. */
export function ownMeasurements(): Ann[] {
  return annotationLibrary()
    .all()
    .filter((a) => isSavedTool(a.metadata.toolName));
}

export function countMeasurements(): number {
  return ownMeasurements().length;
}

/**
 * Removes the selected measurements among those passing the filter, else
 * the newest; then selects the newest one left, so that the next delete
 * removes it.
 */
export function deleteSelectedOrNewest(filter: (a: Ann) => boolean): { removed: number; left: number } {
  const lib = annotationLibrary();
  const candidates = ownMeasurements().filter(filter);
  const existing = new Set(lib.all().map((a) => a.annotationUID));
  const selected = new Set(lib.selected().filter((uid) => existing.has(uid)));
  const newest = (list: Ann[]) =>
    list.reduce<Ann | undefined>((best, a) => (!best || drawingOrderOf(a.annotationUID) >= drawingOrderOf(best.annotationUID) ? a : best), undefined);
  let doomed = candidates.filter((a) => a.annotationUID && selected.has(a.annotationUID));
  if (doomed.length === 0) doomed = candidates.length > 0 ? [newest(candidates) as Ann] : [];
  for (const a of doomed) if (a.annotationUID) lib.remove(a.annotationUID);
  const gone = new Set(doomed);
  const left = candidates.filter((a) => !gone.has(a));
  if (left.length > 0 && doomed.length > 0) {
    const next = newest(left);
    if (next?.annotationUID) lib.select(next.annotationUID, true);
  }
  return { removed: doomed.length, left: left.length };
}

/** Every measurement unhighlighted and shown or hidden. */
export function setMeasurementsVisible(on: boolean): void {
  const lib = annotationLibrary();
  for (const a of ownMeasurements()) {
    a.highlighted = false;
    if (a.annotationUID) lib.setVisible(a.annotationUID, on);
  }
}

export function clearSelection(): void {
  annotationLibrary().deselectAll();
}
