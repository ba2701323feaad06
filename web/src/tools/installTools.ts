// The tools' part of the page: their registration and the stack group's
// set-up go to the imaging engine, drawing cancel to the grid cells; drags
// stay steady when the layout moves a viewport.

import { setImagingHooks } from '../imaging/imagingHooks';
import { setViewerServices } from '../viewport/viewerServices';
import { cancelDrawing } from './drawing';
import { installSteadyDrag } from './steadyDrag';
import { registerTools, setupStackTools } from './toolSetup';

export function installTools(): () => void {
  const removeHooks = setImagingHooks({ registerTools, setupStackTools });
  const removeServices = setViewerServices({ cancelDrawing: (viewport) => void cancelDrawing(viewport) });
  const removeSteadyDrag = installSteadyDrag();
  return () => {
    removeSteadyDrag();
    removeServices();
    removeHooks();
  };
}
