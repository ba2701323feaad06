// Pixels held once, in the image cache. A single-frame file the page can read
// again gives its frame up at its first decode: the frame's buffer moves to
// the decoder, which turns it into the decoded image where it lies, and the
// metadata keeps only its shape. Later decodes (after the cache let the
// image go) read the frame again from the file; originals.ts takes it only
// when the file still holds the bytes that were loaded.

import type { PixelDataSource } from '../imaging/decode/loadFrame';
import { baseImageId } from './imageIds';
import type { Naturalized } from './imaging';
import { releaseFrames, rereadFrames } from './originals';
import { pixelDataShape, ReleasedPixelData } from './releasedPixels';

/**
 * Where the next decode of an object takes its Pixel Data from: read again
 * when given up; given up now, to be moved, when it can be; undefined when
 * the metadata keeps it.
 */
export function frameSourceFor(imageId: string, natural: Naturalized): PixelDataSource | undefined {
  const value = natural.PixelData;
  if (value instanceof ReleasedPixelData) {
    // A buffer read through the program's own reader cannot be moved.
    return { pixelData: async () => value.filledWith((await rereadFrames(baseImageId(imageId))) ?? []), movable: false };
  }
  const shape = pixelDataShape(value);
  if (!shape || shape.flat().length !== 1 || !releaseFrames(baseImageId(imageId))) return undefined;
  natural.PixelData = new ReleasedPixelData(shape);
  return { pixelData: async () => value, movable: true };
}
