// The tools' part of the page: their registration and the stack group's
// set-up go to the imaging engine, drawing cancel to the grid cells.

import { setImagingHooks } from '../imaging/imagingHooks';
import { setViewerServices } from '../viewport/viewerServices';
import { cancelDrawing } from './drawing';
import { registerTools, setupStackTools } from './toolSetup';

export function installTools(): () => void {
  const removeHooks = setImagingHooks({ registerTools, setupStackTools });
  const removeServices = setViewerServices({ cancelDrawing: (viewport) => void cancelDrawing(viewport) });
  return () => {
    removeServices();
    removeHooks();
  };
}
