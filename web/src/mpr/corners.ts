// What each plane cell shows in its corners: the slice, the window (in the
// steps of the series' values, as the stack cell writes it) and the
// orientation letters, which follow the plane's camera in patient space.

import type { Types } from '@cornerstonejs/core';
import { orientationMarkers } from '../viewport/orientationMarkers';
import type { Markers } from '../viewport/orientationMarkers';
import { windowText } from '../corner/numbers';
import { rangeToWindow } from '../imaging/linearWindow';

export interface PlaneCorner {
  slice: string;
  window: string;
  markers?: Markers;
}

export const emptyCorner: PlaneCorner = { slice: '', window: '' };

/** The letters of a volume plane: world axes are patient axes. */
const patientAxes = { ImageOrientationPatient: [1, 0, 0, 0, 1, 0] };

export function sliceText(index: number, count: number): string {
  return count > 0 ? `Im ${index + 1}/${count}` : '';
}

/** The plane's window as the stack cell's corner writes it, in the steps of the series' values (`valueStep`). */
export function planeWindowText(range: { lower: number; upper: number } | undefined, valueStep = 1): string {
  if (!range || !Number.isFinite(range.lower) || !Number.isFinite(range.upper)) return '';
  const { ww, wl } = rangeToWindow(range, valueStep);
  return windowText(ww, wl);
}

export function planeCorner(viewport: Types.IVolumeViewport, valueStep = 1): PlaneCorner {
  let count = 0;
  let index = 0;
  try {
    count = viewport.getNumberOfSlices();
    index = viewport.getSliceIndex();
  } catch {
    count = 0;
  }
  return {
    slice: sliceText(index, count),
    window: planeWindowText(viewport.getProperties()?.voiRange, valueStep),
    markers: orientationMarkers(viewport, patientAxes),
  };
}
