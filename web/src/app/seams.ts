// What the application frame calls in page modules that other parts of the
// viewer provide: the stack display, the measurement store, bleed volume,
// subtraction, the PACS download queue and search, the DICOM receiver. Each
// module installs its functions with `installSeams` (the latest installed
// wins per function; installing never removes another module's functions)
// and gets back the function that takes them out. Until then the frame's
// calls do nothing (there is nothing of theirs to clear or restore). Hidden
// names and view flags live in display/.

import { ToolGroupManager } from '@cornerstonejs/tools';
import { showReferenceLines, stackToolGroupId, teardownImaging } from '../imaging';
import { dropClickAnnotation } from '../tools/drawing';
import { setPrimaryTool } from '../tools/bindings';
import { viewerServices } from '../viewport/viewerServices';
import { forwarding, hookSet } from '../seams/hookSet';
import type { NamedBuffer } from '../registry/admit';
import type { LinkMessage } from '../shell/windowLink';
import type { BackgroundProgress, DsaState, PacsStudy } from './state/appState';

export type { ViewFlags } from '../display';

export interface ViewerSeams {
  /** Ends the measurement being drawn in a cell viewport. */
  cancelDrawing(viewport: unknown): void;
  /** Ends it and removes it when it is only the stub of a double click. */
  dropClickAnnotation(viewport: unknown): void;
  /** The left button of the stack tool group takes this tool (when the group exists). */
  setLeftTool(toolName: string): void;
  /** Listens to the PACS download queue's background progress; gives the stop. */
  onBackgroundProgress(listener: (progress: BackgroundProgress | null) => void): () => void;
  /** Takes these images' measurements off the screen without touching what is stored. */
  takeMeasurementsOffScreen(imageIds: string[]): void;
  /** Takes every measurement off the screen without touching what is stored. */
  clearMeasurementsOffScreen(): void;
  /** Puts the stored measurements of an image back on the screen. */
  restoreMeasurementsOf(sopUID: string): void;
  /** The number of saved measurements restored since the last call. */
  takeRestoredCount(): number;
  clearAllBleeds(): void;
  endDsaRun(dsa: DsaState): void;
  clearDsaRuns(): void;
  /** Tears the stack display down (Close All). */
  teardownImaging(): void;
  /** Shows or hides the reference lines with the active cell as source. */
  showReferenceLines(on: boolean, sourceViewportId: string | undefined): void;
  resetPacsQueue(): void;
  dropPacsImages(imageIds: string[]): void;
  setShownOrder(imageIds: string[]): void;
  /** Downloads these PACS images before any other, with progress; gives the number that failed. */
  prefetchFirst(imageIds: string[], onProgress: (done: number, total: number) => void): Promise<number>;
  searchHn(hn: string): Promise<void>;
  openPacsStudy(item: PacsStudy, options: { cell?: number; fromLink?: boolean; replay?: boolean; hn?: string }): Promise<void>;
  /** Keeps the DICOM receiver in step with the preferences (inside the program). */
  syncReceiver(): Promise<void>;
  /**
   * Takes images pushed to this window: reads them, admits them through
   * `ingest` (as received, not from the link) and tells the paired window
   * their SOP Instance UIDs; gives the stop function.
   */
  watchReceived(ingest: (buffers: NamedBuffer[], fromLink: boolean, received: boolean) => Promise<void>, tell: (sops: string[]) => void): () => void;
  /** Link messages of the paired window that belong to a module (every installed part is told). */
  handleLink(message: LinkMessage): void;
}

/** What the frame calls until the modules that provide these have loaded. */
export const defaultSeams: ViewerSeams = {
  cancelDrawing: (viewport) => viewerServices().cancelDrawing(viewport as never),
  dropClickAnnotation: (viewport) => dropClickAnnotation(viewport as never),
  setLeftTool(toolName) {
    const group = ToolGroupManager.getToolGroup(stackToolGroupId);
    if (group) setPrimaryTool(group, toolName);
  },
  onBackgroundProgress: () => () => {},
  takeMeasurementsOffScreen() {},
  clearMeasurementsOffScreen() {},
  restoreMeasurementsOf() {},
  takeRestoredCount: () => 0,
  clearAllBleeds() {},
  endDsaRun() {},
  clearDsaRuns() {},
  teardownImaging: () => teardownImaging(),
  showReferenceLines: (on, source) => showReferenceLines(on, source),
  resetPacsQueue() {},
  dropPacsImages() {},
  setShownOrder() {},
  prefetchFirst: async () => 0,
  searchHn: async () => {},
  openPacsStudy: async () => {},
  syncReceiver: async () => {},
  watchReceived: () => () => {},
  handleLink() {},
};

const installed = hookSet<ViewerSeams>(defaultSeams, ['handleLink']);

/** What the frame calls: always the functions in force. */
export const seams: ViewerSeams = forwarding(installed, Object.keys(defaultSeams) as (keyof ViewerSeams)[]);

/** Puts a module's functions in place of the frame's defaults; gives the uninstall. */
export function installSeams(part: Partial<ViewerSeams>): () => void {
  return installed.install(part);
}
