// What each plane cell shows in its corners: the slice, the window and the
// orientation letters, which follow the plane's camera in patient space.

import type { Types } from '@cornerstonejs/core';
import { orientationMarkers } from '../viewport/orientationMarkers';
import type { Markers } from '../viewport/orientationMarkers';
import { rangeToWindow } from '../viewport/windowing';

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

export function windowText(range: { lower: number; upper: number } | undefined): string {
  if (!range) return '';
  const { ww, wl } = rangeToWindow(range);
  return `W ${Math.round(ww)} · L ${Math.round(wl)}`;
}

export function planeCorner(viewport: Types.IVolumeViewport): PlaneCorner {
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
    window: windowText(viewport.getProperties()?.voiRange),
    markers: orientationMarkers(viewport, patientAxes),
  };
}
