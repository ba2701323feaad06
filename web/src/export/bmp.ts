// 24-bit BMP of a picture: a 54-byte header, then the rows bottom-up, each
// pixel as blue, green, red, each row padded with zeros to a multiple of 4.

export const bmpHeaderBytes = 54;

export const bmpStride = (width: number) => Math.ceil((width * 3) / 4) * 4;

/** BMP bytes of RGBA pixels (rows from the top, 4 bytes a pixel). */
export function bmpBytes(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number): Uint8Array {
  const stride = bmpStride(width);
  const size = bmpHeaderBytes + stride * height;
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  view.setUint16(0, 19778, true);
  view.setUint32(2, size, true);
  view.setUint32(10, bmpHeaderBytes, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 24, true);
  view.setUint32(34, stride * height, true);
  for (let y = 0; y < height; y++) {
    const row = bmpHeaderBytes + (height - 1 - y) * stride;
    for (let x = 0; x < width; x++) {
      const from = (y * width + x) * 4;
      const to = row + x * 3;
      out[to] = rgba[from + 2];
      out[to + 1] = rgba[from + 1];
      out[to + 2] = rgba[from];
    }
  }
  return out;
}

/** A BMP file of the canvas. */
export function encodeBmp(canvas: HTMLCanvasElement): Blob {
  const context = canvas.getContext('2d');
  if (!context) throw new Error('image failed');
  const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
  return new Blob([bmpBytes(data, canvas.width, canvas.height) as BlobPart], { type: 'image/bmp' });
}
