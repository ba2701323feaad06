// The twelve measured tools in their order, and the configuration each is
// given when it joins a tool group.

import { AngleTool, ArrowAnnotateTool, BidirectionalTool, CobbAngleTool, LengthTool } from '@cornerstonejs/tools';
import { deviationTextLines, lengthTextLines, shapeTextLines } from '../../measure/format';
import { CornerEllipticalROITool } from './CornerEllipticalROITool';
import { CtrTool } from './CtrTool';
import { DeviationTool } from './DeviationTool';
import { PencilTool } from './PencilTool';
import { linearSpline, PolygonTool, PolylineTool } from './PolygonTool';
import { ValueProbeTool } from './ValueProbeTool';

export const measuredTools = [
  LengthTool,
  AngleTool,
  CobbAngleTool,
  CtrTool,
  CornerEllipticalROITool,
  BidirectionalTool,
  ValueProbeTool,
  ArrowAnnotateTool,
  PolygonTool,
  PolylineTool,
  DeviationTool,
  PencilTool,
] as const;

export { measuredToolNames } from '../../measure/measuredNames';

const toolConfigs: Record<string, Record<string, unknown>> = {
  Length: { getTextLines: lengthTextLines },
  Polygon: { spline: linearSpline, getTextLines: shapeTextLines },
  Polyline: { spline: linearSpline, allowOpenSplines: true, getTextLines: shapeTextLines },
  Deviation: { getTextLines: deviationTextLines },
  Pencil: { calculateStats: false },
};

/** The configuration a tool is added with, or undefined for none. */
export function toolConfigFor(toolName: string): Record<string, unknown> | undefined {
  return toolConfigs[toolName];
}
