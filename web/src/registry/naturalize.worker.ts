// Naturalises a Part 10 file off the page's thread with the imaging
// library's own reader; see naturalizeOffThread.ts.
import { utilities } from '@cornerstonejs/metadata';
import { arrayLikePaths } from './arrayLikes';

/** The distinct buffers under a naturalised Pixel Data value (up to two levels of lists). */
function pixelBuffers(pixelData: unknown): ArrayBuffer[] {
  const found = new Set<ArrayBuffer>();
  const walk = (value: unknown, depth: number) => {
    if (Array.isArray(value) && depth < 2) value.forEach((v) => walk(v, depth + 1));
    else if (value instanceof ArrayBuffer) found.add(value);
    else if (ArrayBuffer.isView(value) && value.buffer instanceof ArrayBuffer) found.add(value.buffer);
  };
  walk(pixelData, 0);
  return [...found];
}

self.onmessage = async (event: MessageEvent<{ id: number; file: ArrayBuffer }>) => {
  const { id, file } = event.data;
  try {
    const natural = (await utilities.naturalizePart10Buffer(file)) as Record<string, unknown>;
    // the pixels were read for the page alone: they move, not copied
    self.postMessage({ id, natural, arrayLikes: arrayLikePaths(natural) }, pixelBuffers(natural.PixelData));
  } catch (error) {
    self.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
};

self.postMessage({ ready: true });
