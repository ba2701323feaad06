// What the page's own measurement tools share: image data per target, the
// world-to-index transform and the calibrated unit scales.

import { utilities as coreUtilities } from '@cornerstonejs/core';
import { utilities as toolUtilities } from '@cornerstonejs/tools';

/** The image data of a target as the tools library gives it. */
export interface TargetImage {
  imageData: { worldToIndex(p: number[]): number[] };
  calibration?: unknown;
  hasPixelSpacing?: boolean;
  spacing?: number[];
  metadata?: { Modality?: string };
  voxelManager?: { getAtIJK?(i: number, j: number, k: number): unknown };
}

/**
 * Index (x, y) of a world point in the target's image data, between pixels as
 * drawn (not rounded to a pixel); undefined when not finite.
 */
export function indexOf(image: TargetImage, world: number[]): [number, number] | undefined {
  const ijk = coreUtilities.transformWorldToIndexContinuous(image.imageData as never, world as never);
  return Number.isFinite(ijk[0]) && Number.isFinite(ijk[1]) ? [ijk[0], ijk[1]] : undefined;
}

export interface UnitScales {
  unit: string;
  areaUnit: string;
  scaleX: number;
  scaleY: number;
}

/** Units per index step, as the library's calibrated units give them for these index points. */
export function unitScales(image: TargetImage, indexPoints: number[][]): UnitScales {
  const c = toolUtilities.getCalibratedLengthUnitsAndScale(image as never, indexPoints as never) as {
    unit: string;
    areaUnit: string;
    scale: number;
    scaleY?: number;
  };
  return { unit: c.unit, areaUnit: c.areaUnit, scaleX: c.scale || 1, scaleY: c.scaleY || c.scale || 1 };
}

/** The smallest positive number: an angle that is never 0, so the library draws the text box. */
export const tinyAngle = 2 ** -52;

/**
 * Puts the page's defaults under the configuration the tool was added with:
 * the library's defaults stay, the page's come on top of them, and the tool
 * group's configuration on top of both.
 */
export function pageDefaults(tool: { configuration: Record<string, unknown> }, own: Record<string, unknown>, toolProps: { configuration?: unknown }): void {
  const merge = coreUtilities.deepMerge as (a: object, b: object) => Record<string, unknown>;
  tool.configuration = merge(merge(tool.configuration, own), (toolProps.configuration as object) ?? {});
}
