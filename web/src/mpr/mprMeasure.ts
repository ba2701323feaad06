// Deleting a measurement in the MPR view: the tool bar's Delete (and the
// Delete key) take the selected measurement of the planes' current slices,
// else the newest one there, through the measurement store.

import { utilities as coreUtilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { existingEngine } from '../imaging';
import type { Ann } from '../measure/annotationLibrary';
import { deleteSelectedOrNewest } from '../measure/operations';
import { cancelDrawing } from '../tools/drawing';
import { mprMeasureTools } from './constants';
import { mprViewports } from './planes';
import type { PlaneViewport } from './planes';
import { isMpr3dShown } from './threeD';

/** One plane's current slice: its frame of reference, normal, a point on it and half the slice spacing. */
export interface PlaneSlice {
  frameOfReference: string;
  normal: readonly number[];
  point: readonly number[];
  halfSpacing: number;
}

const dot = (a: readonly number[], b: readonly number[]) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

/** Whether the measurement was drawn in the plane's direction and its first point lies within the slice. */
export function liesOnSlice(a: Ann, slice: PlaneSlice): boolean {
  const normal = a.metadata.viewPlaneNormal;
  const first = a.data.handles.points[0];
  if (a.metadata.FrameOfReferenceUID !== slice.frameOfReference || !normal || !first) return false;
  if (Math.abs(dot(normal, slice.normal)) < 0.99) return false;
  const offset = [first[0] - slice.point[0], first[1] - slice.point[1], first[2] - slice.point[2]];
  return Math.abs(dot(offset, slice.normal)) <= slice.halfSpacing;
}

function sliceOf(viewport: PlaneViewport): PlaneSlice {
  const camera = viewport.getCamera();
  const normal = camera.viewPlaneNormal ?? [0, 0, 1];
  const { spacingInNormalDirection } = coreUtilities.getTargetVolumeAndSpacingInNormalDir(viewport, camera);
  return {
    frameOfReference: viewport.getFrameOfReferenceUID(),
    normal,
    point: camera.focalPoint ?? [0, 0, 0],
    halfSpacing: (spacingInNormalDirection || 1) / 2,
  };
}

const mprTools = new Set(mprMeasureTools);

/** Deletes the selected measurement of the planes' slices, else the newest; nothing in 3D. */
export function deleteMprMeasurement(): { removed: number; left: number } {
  if (isMpr3dShown()) return { removed: 0, left: 0 };
  const viewports = mprViewports();
  for (const viewport of viewports) cancelDrawing(viewport as unknown as Types.IStackViewport);
  const slices = viewports.map(sliceOf);
  const result = deleteSelectedOrNewest((a) => mprTools.has(a.metadata.toolName) && slices.some((slice) => liesOnSlice(a, slice)));
  existingEngine()?.render();
  return result;
}
