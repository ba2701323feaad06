// Loads one frame of a registered image into an image of the imaging
// library: the frame's bytes from the naturalised metadata (frames.ts),
// decoded in the library's decode workers (whose codecs and last step are
// ours, see the build's decoder seams) and made into the library's image.
// Every failure comes out ready to show (decodeFailure.ts).

import { Enums } from '@cornerstonejs/core';
import { createImage } from '@cornerstonejs/dicom-image-loader';
import { refuseLargerFrame } from '../../guards/frameCheck';
import { asDecodeFailure, decodeFailure, reasons } from './decodeFailure';
import { frameOf, headerOf } from './frames';

export interface FrameLoad<Image> {
  promise: Promise<Image>;
}

type LibraryImage = Awaited<ReturnType<typeof createImage>>;

/** The image of frame `frameIndex` (from 0) of an image whose naturalised metadata is `natural`. */
export function loadFrameImage(
  imageId: string,
  natural: Record<string, unknown> | undefined,
  frameIndex: number,
  options: Record<string, unknown> = {},
): FrameLoad<LibraryImage> {
  const promise = (async () => {
    if (!natural) throw decodeFailure(reasons.forgotten);
    const started = Date.now();
    const { bytes, transferSyntax } = frameOf(natural, frameIndex);
    refuseLargerFrame(bytes, transferSyntax, headerOf(natural));
    const loaded = Date.now();
    const image = (await createImage(imageId, bytes, transferSyntax, { ...options })) as LibraryImage & Record<string, unknown>;
    image.imageQualityStatus = Enums.ImageQualityStatus.FULL_RESOLUTION;
    image.data = natural;
    image.loadTimeInMS = loaded - started;
    image.totalTimeInMS = Date.now() - started;
    return image;
  })().catch((failure: unknown) => {
    throw asDecodeFailure(failure);
  });
  return { promise };
}
