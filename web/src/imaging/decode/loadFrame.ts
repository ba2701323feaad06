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

/** Where a decode takes the Pixel Data from when not the metadata, and whether its buffer may move to the decoder. */
export interface PixelDataSource {
  pixelData(): Promise<unknown>;
  movable: boolean;
}

/** Whether `bytes` are the whole of a buffer: only then can the decoder take it over. */
const wholeBuffer = (bytes: Uint8Array) => bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;

/**
 * The image of frame `frameIndex` (from 0) of an image whose naturalised
 * metadata is `natural`. With a `source` whose buffer may move, the frame's
 * buffer goes to the decoder instead of a copy (it is the decoded image's
 * afterwards); otherwise the decoder gets a copy.
 */
export function loadFrameImage(
  imageId: string,
  natural: Record<string, unknown> | undefined,
  frameIndex: number,
  options: Record<string, unknown> = {},
  source?: PixelDataSource,
): FrameLoad<LibraryImage> {
  const promise = (async () => {
    if (!natural) throw decodeFailure(reasons.forgotten);
    const started = Date.now();
    const value = source ? await source.pixelData() : natural.PixelData;
    const { bytes, transferSyntax } = frameOf(natural, frameIndex, value);
    refuseLargerFrame(bytes, transferSyntax, headerOf(natural));
    const loaded = Date.now();
    // The imaging library's volumes ask for the move too: only a movable source's frame moves.
    const decodeOptions: Record<string, unknown> = { ...options, transferPixelData: source?.movable === true && wholeBuffer(bytes) };
    const image = (await createImage(imageId, bytes, transferSyntax, decodeOptions)) as LibraryImage & Record<string, unknown>;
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
