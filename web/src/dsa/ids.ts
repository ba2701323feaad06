// Subtraction image ids: "dsa:" and the URI-encoded id of the live frame.

import { baseImageId, isFrameId } from '../registry/imageIds';

const prefix = 'dsa:';

export const dsaScheme = 'dsa';

export function dsaId(frameId: string): string {
  return prefix + encodeURIComponent(frameId);
}

export function isDsaId(imageId: string): boolean {
  return imageId.startsWith(prefix);
}

/** The live frame's id behind a subtraction id. */
export function dsaSource(imageId: string): string {
  return decodeURIComponent(imageId.slice(prefix.length));
}

/** The frame an image id shows: the live frame behind a subtraction id, else the id itself. */
export function liveFrameOf(imageId: string): string {
  return isDsaId(imageId) ? dsaSource(imageId) : imageId;
}

/**
 * The loaded files a stack shows, each once, in stack order. A subtraction
 * image has no file of its own: its file is the one it was subtracted from.
 */
export function filesOfImages(imageIds: string[]): string[] {
  return [...new Set(imageIds.map((id) => baseImageId(liveFrameOf(id))))];
}

/** Said where the file of a subtraction is saved or sent: the acquisition, not the subtracted picture. */
export const originalOfDsaText = ' · เป็นไฟล์ต้นฉบับก่อนลบ mask';

/** A frame of a multi-frame file that has more than one frame in the series. */
export function dsaPossible(imageId: string, frameCount: number): boolean {
  return isFrameId(imageId) && frameCount > 1;
}

/**
 * Subtraction takes grey values: one sample per pixel in a monochrome
 * photometric interpretation. Colour loops (ultrasound RGB, YBR) are not
 * subtracted as if their bytes were grey.
 */
export function isGreyscale(metadata: Record<string, unknown> | undefined): boolean {
  const samples = Number(metadata?.SamplesPerPixel ?? 1);
  const photometric = String(metadata?.PhotometricInterpretation ?? 'MONOCHROME2').trim().toUpperCase();
  return samples === 1 && photometric.startsWith('MONOCHROME');
}
