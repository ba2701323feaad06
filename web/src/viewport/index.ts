// Operations on one stack viewport (they change how the image shows, never
// the image or its measurements):
//   invertView, rotateView, flipView, resetView
//   setWindow, currentWindow, windowStep; presetsFor, savePreset, deletePreset, ctPresets
//   applyFilter, currentFilter, filterChoices
//   zoomBy, zoomAt, zoomOneToOne, panBy (zoom kept within 0.05 to 20)
//   dragMode (side-button drags)
// Later modules plug their services in with setViewerServices.
export { invertView, rotateView, flipView, resetView, nextRotation } from './viewOps';
export { setWindow, currentWindow, windowStep, windowToRange, rangeToWindow } from './windowing';
export type { WindowValues } from './windowing';
export { presetsFor, savePreset, deletePreset, ctPresets, readUserPresets, presetsKey } from './presets';
export type { WindowPreset, UserPreset, PresetGroup } from './presets';
export { applyFilter, currentFilter, filterChoices } from './filters';
export type { FilterKey, FilterChoice } from './filters';
export { zoomBy, zoomAt, zoomOneToOne, panBy, clampZoom, minZoom, maxZoom } from './zoomPan';
export { dragMode } from './dragMode';
export type { Drag } from './dragMode';
export { setViewerServices, viewerServices } from './viewerServices';
export type { ViewerServices } from './viewerServices';
