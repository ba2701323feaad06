// What the application's commands call in modules whose features are built
// elsewhere: measurements and calibration, the MPR view, and the derived
// views (cine, export, time curve, subtraction, ASPECTS, bleed summary).
// Each module installs its part with `installFeatures` (at boot, from
// app/pageModules.ts) and gets the uninstall back. A feature nobody has
// installed is absent: the tool bar disables its control and its command
// does nothing, so no control is ever enabled and silent.

import type { Types } from '@cornerstonejs/core';
import { hookSet } from '../seams/hookSet';
import type { AppCtx } from './flows/context';

type Viewport = Types.IStackViewport;

/** The measurement store: Delete, Clear and Calibrate. */
export interface MeasurementFeature {
  /** Deletes the selected measurement, else the newest, of the viewport's image. */
  deleteOnImage(viewport: Viewport): { removed: number; left: number };
  /** The page's own measurements, all images. */
  countMeasurements(): number;
  /** Removes every measurement, stored ones included. */
  clearAllMeasurements(viewport: Viewport): void;
  /** The Length line to calibrate against, or the message why there is none. */
  calibrationLine(viewport: Viewport): { length: number; unit: string } | { message: string };
  calibrateByLength(viewport: Viewport, measured: number, real: number): void;
  /** Whether the image carries the user's own calibration (the context menu offers its removal). */
  hasUserCalibration?(imageId: string): boolean;
  /** Back to the spacing of the file for the viewport's image. */
  removeCalibration?(viewport: Viewport): void;
}

/** The MPR view while it is shown. */
export interface MprFeature {
  /** The plane viewports (empty while none are built). */
  viewports(): Viewport[];
  /** The tool becomes the MPR group's left tool, the crosshair off. */
  useToolInMpr(toolName: string): void;
  deleteMprMeasurement(): { removed: number; left: number };
  /** The right and middle drags of the MPR group again (preferences changed). */
  applyMprButtons(): void;
}

export interface FrameFeatures {
  measurements?: MeasurementFeature;
  mpr?: MprFeature;
  /** Stops cine in the active cell or starts it there; true when something happened. */
  toggleCine?(ctx: AppCtx): boolean;
  toggleMpr?(ctx: AppCtx): void;
  /** Escape in MPR: ends a measurement being drawn in a plane, else closes MPR. */
  escapeMpr?(ctx: AppCtx): void;
  /** The export menu's choices ("png", "mp4", "send-series", …). */
  exportView?(ctx: AppCtx, choice: string): void;
  /** The export menu's "send-series": the active cell's series to the DICOM node. */
  sendSeries?(ctx: AppCtx): void;
  // Derived views and summary images, each given the window's context.
  timeCurve?(ctx: AppCtx): void;
  toggleDsa?(ctx: AppCtx): void;
  openAspects?(ctx: AppCtx): void;
  bleedSummary?(ctx: AppCtx): void;
}

const features = hookSet<FrameFeatures>({});

export function frameFeatures(): FrameFeatures {
  return features.current();
}

/** Installs a module's features; gives the uninstall. */
export function installFeatures(part: FrameFeatures): () => void {
  return features.install(part);
}

/** None installed (tests). */
export const resetFeatures = features.reset;
