// What the engine set-up asks of the modules built on it: the tools
// (registration and the stack tool group's bindings), the measurement
// store's listeners, and the loader of PACS images. Each module installs its
// part with `setImagingHooks`, before the first viewport is made (the page's
// modules are installed at boot, see app/pageModules.ts); registration,
// tool set-up and listeners of every installed part all run, in the order
// of installation. A part installed after the imaging set-up has its
// registration and listeners run at once. Until a part is installed, the
// engine runs without tools or measurements and a `pacs:` image fails to
// load.

import type { Types as ToolTypes } from '@cornerstonejs/tools';
import type { ImageLoadObject } from '../registry/imaging';
import { hookSet } from '../seams/hookSet';

export interface ImagingHooks {
  /** Registers tool classes, cursors and annotation styles (once per page load). */
  registerTools(): void;
  /** Adds tools to a new stack tool group and sets their mouse bindings. */
  setupStackTools(group: ToolTypes.IToolGroup): void;
  /** Starts listeners on annotation events (once per page load). */
  startMeasurementListeners(): void;
  /** Loads a `pacs:` image: queues its download, then loads it like a local file. */
  loadPacsImage?(imageId: string, options: unknown): ImageLoadObject;
  /**
   * While downloads are under way for a stack's images, the moment they have
   * ended; undefined when nothing is being downloaded for them.
   */
  downloadsEnded?(imageIds: readonly string[]): Promise<void> | undefined;
}

const hooks = hookSet<ImagingHooks>(
  {
    registerTools() {},
    setupStackTools() {},
    startMeasurementListeners() {},
  },
  ['registerTools', 'setupStackTools', 'startMeasurementListeners'],
);

let started = false;

export function imagingHooks(): ImagingHooks {
  return hooks.current();
}

/** Installs a module's part; gives the function that takes it out again. */
export function setImagingHooks(part: Partial<ImagingHooks>): () => void {
  const remove = hooks.install(part);
  if (started) {
    part.registerTools?.();
    part.startMeasurementListeners?.();
  }
  return remove;
}

/** The imaging set-up runs every part's registration and listeners, once. */
export function startImagingHooks(): void {
  if (started) return;
  started = true;
  const current = hooks.current();
  current.registerTools();
  current.startMeasurementListeners();
}

/** No part installed and nothing started (tests). */
export function resetImagingHooks(): void {
  hooks.reset();
  started = false;
}
