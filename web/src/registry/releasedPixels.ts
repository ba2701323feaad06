// What the metadata holds in place of Pixel Data whose frames were given back
// (see heldFrames.ts): the value's shape, a list of buffers or of lists of
// buffers, with each buffer's length, so that the data set still tells its
// size and the frames read again take their places.

export type PixelDataShape = (number | number[])[];

export class ReleasedPixelData {
  constructor(readonly shape: PixelDataShape) {}

  /** Every buffer's length, in order. */
  get pieceLengths(): number[] {
    return this.shape.flat();
  }

  /** The value with `pieces` (as many as it had buffers, in order) in the places of its buffers. */
  filledWith<T>(pieces: T[]): (T | T[])[] {
    let next = 0;
    return this.shape.map((item) => (Array.isArray(item) ? item.map(() => pieces[next++]) : pieces[next++]));
  }
}

/** The shape of a Pixel Data value of whole buffers, one or two levels of lists deep; undefined for any other. */
export function pixelDataShape(value: unknown): PixelDataShape | undefined {
  if (!Array.isArray(value) || value.length === 0) return undefined;
  const shape: PixelDataShape = [];
  for (const item of value) {
    if (item instanceof ArrayBuffer) shape.push(item.byteLength);
    else if (Array.isArray(item) && item.length > 0 && item.every((piece) => piece instanceof ArrayBuffer)) shape.push(item.map((piece: ArrayBuffer) => piece.byteLength));
    else return undefined;
  }
  return shape;
}
