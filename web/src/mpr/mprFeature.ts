// The MPR view as a feature of the window's frame: the tool bar's tools,
// W/L presets, Delete and the mouse preferences reach the planes through it.

import type { Types } from '@cornerstonejs/core';
import type { MprFeature } from '../app/features';
import { deleteMprMeasurement } from './mprMeasure';
import { applyMprButtons, mprViewports, useToolInMpr } from './planes';

export const mprFeature: MprFeature = {
  // The frame sets windows and renders; a plane viewport does both as a stack viewport does.
  viewports: () => mprViewports() as unknown as Types.IStackViewport[],
  useToolInMpr,
  deleteMprMeasurement,
  applyMprButtons,
};
