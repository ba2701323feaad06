// What registration tells the measurement and calibration stores. Each store
// installs its part with `setRegistryHooks` (every installed part is told,
// in the order of installation); until then nothing is told.

import { hookSet } from '../seams/hookSet';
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

const hooks = hookSet<RegistryHooks>(
  {
    recordCalibration() {},
    linkMeasurements() {},
    forgetMeasurementLinks() {},
    clearMeasurementLinks() {},
  },
  ['recordCalibration', 'linkMeasurements', 'forgetMeasurementLinks', 'clearMeasurementLinks'],
);

export function registryHooks(): RegistryHooks {
  return hooks.current();
}

/** Installs a store's part; gives the function that takes it out again. */
export function setRegistryHooks(part: Partial<RegistryHooks>): () => void {
  return hooks.install(part);
}

/** No part installed (tests). */
export const resetRegistryHooks = hooks.reset;
