// What the grid cell and the view operations ask of modules built on them:
// tools and drawing, measurements and calibration, synchronisation and the
// corner text, the linked cursor, the bleed-volume overlay and the PACS
// download queue. Each module installs its functions with
// `setViewerServices` (and may take them out again with the function it
// gets back); installing one module's functions never removes another's.
// Until a module installs, its part simply does not happen (no corner text,
// no synchronisation, no cursor, no display scale). What is shown as a whole
// (view flags, hidden names) is not here: see display/.

import type { Types } from '@cornerstonejs/core';
import type { CornerData } from '../cell/cornerData';
import { hookSet } from '../seams/hookSet';

type Viewport = Types.IStackViewport;
type Point2 = Types.Point2;

export interface ViewerServices {
  /** Cancels a measurement being drawn in the viewport. */
  cancelDrawing(viewport: Viewport): void;
  /** Deselects every annotation. */
  clearSelection(): void;
  /** Brings the viewport's calibration in line with its current image. */
  refreshCalibration(viewport: Viewport): void;
  /** Removes the bleed-volume result of the viewport. */
  clearBleed(viewport: Viewport): void;

  /** The corner text of the current image; undefined without one. */
  cornerTextOf(viewport: Viewport, ww?: number, wl?: number): CornerData | undefined;
  /** Device pixels per image pixel; undefined when it cannot be computed. */
  displayScale(viewport: Viewport): number | undefined;

  setActiveSyncViewport(viewport: Viewport): void;
  rememberIndex(viewport: Viewport): void;
  sendScroll(viewport: Viewport, index: number): void;
  sendVoi(viewport: Viewport): void;
  sendCamera(viewport: Viewport): void;
  /** Whether the left button's tool is the linked cursor. */
  isCursorTool(): boolean;
  placeCursor(viewport: Viewport, canvasPoint: Point2, fresh: boolean): void;

  /** Raises a PACS image to view priority in the download queue. */
  bumpToView(imageId: string): void;
}

const none: ViewerServices = {
  cancelDrawing() {},
  clearSelection() {},
  refreshCalibration() {},
  clearBleed() {},
  cornerTextOf: () => undefined,
  displayScale: () => undefined,
  setActiveSyncViewport() {},
  rememberIndex() {},
  sendScroll() {},
  sendVoi() {},
  sendCamera() {},
  isCursorTool: () => false,
  placeCursor() {},
  bumpToView() {},
};

const services = hookSet<ViewerServices>(none);

export function viewerServices(): ViewerServices {
  return services.current();
}

/** Puts the given functions in place (the latest installed wins per function); gives the uninstall. */
export function setViewerServices(part: Partial<ViewerServices>): () => void {
  return services.install(part);
}

/** Back to doing nothing (tests). */
export const resetViewerServices = services.reset;
