// What the engine set-up asks of the modules built on it: the tools
// (registration and the stack tool group's bindings), the measurement
// store's listeners, and the loader of PACS images. Those modules put their
// functions in place with `setImagingHooks` before the first viewport is
// made; until they do, the engine runs without tools or measurements and a
// `pacs:` image fails to load.

import type { Types as ToolTypes } from '@cornerstonejs/tools';
import type { ImageLoadObject } from '../registry/imaging';

export interface ImagingHooks {
  /** Registers the tool classes, the linked cursor's cursor and the annotation styles (once per page load). */
  registerTools(): void;
  /** Adds the tools to a new stack tool group and sets the default mouse bindings. */
  setupStackTools(group: ToolTypes.IToolGroup): void;
  /** Starts the measurement store's listeners on annotation events (once per page load). */
  startMeasurementListeners(): void;
  /** Loads a `pacs:` image: queues its download, then loads it like a local file. */
  loadPacsImage?(imageId: string, options: unknown): ImageLoadObject;
}

const none: ImagingHooks = {
  registerTools() {},
  setupStackTools() {},
  startMeasurementListeners() {},
};

let hooks: ImagingHooks = none;

export function imagingHooks(): ImagingHooks {
  return hooks;
}

export function setImagingHooks(next: Partial<ImagingHooks>): void {
  hooks = { ...none, ...next };
}
