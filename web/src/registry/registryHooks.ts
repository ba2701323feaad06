// What registration tells the measurement and calibration stores. The
// application wires the real stores in; until then nothing is told.

import type { Naturalized } from './imaging';

export interface RegistryHooks {
  /** Records the calibrated pixel spacing of projection images. */
  recordCalibration(imageIds: string[], metadata: Naturalized): void;
  /** Links an id and its frame ids to a SOP Instance UID (restores saved measurements). */
  linkMeasurements(imageId: string, sopUID: string, imageIds: string[]): void;
  /** Forgets the links of these base ids (pending saves are written first). */
  forgetMeasurementLinks(baseIds: string[]): void;
  clearMeasurementLinks(): void;
}

const none: RegistryHooks = {
  recordCalibration() {},
  linkMeasurements() {},
  forgetMeasurementLinks() {},
  clearMeasurementLinks() {},
};

let hooks: RegistryHooks = none;

export function registryHooks(): RegistryHooks {
  return hooks;
}

export function setRegistryHooks(next: Partial<RegistryHooks>): void {
  hooks = { ...none, ...next };
}
