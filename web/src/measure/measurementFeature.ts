// The measurement commands' view of the store: delete on the shown image,
// clear everything (stored measurements too), calibrate by a known length.

import type { Types } from '@cornerstonejs/core';
import { annotation as annotationApi } from '@cornerstonejs/tools';
import type { MeasurementFeature } from '../app/features';
import { cancelDrawing } from '../tools/drawing';
import { calibrateByLength, calibrationLine, hasUserCalibration, removeCalibration } from './calibration';
import { countMeasurements, deleteSelectedOrNewest } from './operations';

type Viewport = Types.IStackViewport;

/** Deletes the selected measurement of the viewport's image, else its newest. */
export function deleteOnImage(viewport: Viewport): { removed: number; left: number } {
  cancelDrawing(viewport);
  const imageId = viewport.getCurrentImageId();
  const result = deleteSelectedOrNewest((a) => !!imageId && a.metadata.referencedImageId === imageId);
  viewport.render();
  return result;
}

/** Removes every annotation of every image; each image is saved without them, so what was stored goes too. */
export function clearAllMeasurements(viewport: Viewport): void {
  annotationApi.selection.deselectAnnotation();
  annotationApi.state.removeAllAnnotations();
  viewport.getRenderingEngine()?.render();
}

// The context menu's calibration removal uses the last two.
const feature = {
  deleteOnImage,
  countMeasurements,
  clearAllMeasurements,
  calibrationLine: (viewport: Viewport) => {
    const line = calibrationLine(viewport);
    return typeof line === 'string' ? { message: line } : line;
  },
  calibrateByLength,
  hasUserCalibration,
  removeCalibration,
};

export const measurementFeature: MeasurementFeature = feature;
