// The calibrated pixel spacing of each image id, as the imaging library
// keeps it: the loader derives it from the file, the page overrides it per
// image id for magnification-corrected radiographs and user calibrations.

import { Enums, metaData, utilities as coreUtilities } from '@cornerstonejs/core';

export interface SpacingRecord {
  type?: string;
  rowPixelSpacing?: number;
  columnPixelSpacing?: number;
  scale?: number;
  sequenceOfUltrasoundRegions?: unknown[];
}

export const userCalibration: string = Enums.CalibrationTypes.USER;
export const ermfCalibration: string = Enums.CalibrationTypes.ERMF;

const provider = coreUtilities.calibratedPixelSpacingMetadataProvider as unknown as {
  add(imageId: string, record: SpacingRecord | undefined): void;
  get(type: string, imageId: string): SpacingRecord | undefined;
};

/** The image's calibrated spacing; reading the image plane first lets the loader record its own. */
export function calibratedSpacing(imageId: string): SpacingRecord | undefined {
  const own = provider.get('calibratedPixelSpacing', imageId);
  if (own) return own;
  metaData.get('imagePlaneModule', imageId);
  return provider.get('calibratedPixelSpacing', imageId);
}

export function setSpacingOverride(imageId: string, record: SpacingRecord): void {
  provider.add(imageId, record);
}

/** Drops the page's override; the loader's own record comes back on the next read. */
export function clearSpacingOverride(imageId: string): void {
  provider.add(imageId, undefined);
}

/** Two records describe the same calibration (absent counts as empty or 0). */
export function sameSpacing(a: SpacingRecord | undefined, b: SpacingRecord | undefined): boolean {
  return (
    (a?.type ?? '') === (b?.type ?? '') &&
    (a?.scale ?? 0) === (b?.scale ?? 0) &&
    (a?.rowPixelSpacing ?? 0) === (b?.rowPixelSpacing ?? 0) &&
    (a?.columnPixelSpacing ?? 0) === (b?.columnPixelSpacing ?? 0)
  );
}
