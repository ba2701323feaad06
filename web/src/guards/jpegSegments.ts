// The marker segments of a JPEG or JPEG-LS stream before its first scan:
// what both the frame check and the colour decision read.

export interface JpegSegment {
  marker: number;
  /** Where the segment's marker starts. */
  at: number;
  /** The segment's body after its length field, cut at the end of the bytes. */
  body: Uint8Array;
}

/** Whether `bytes` start as a JPEG stream (SOI). */
export const startsJpeg = (bytes: Uint8Array) => bytes.length >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8;

/**
 * The segments after SOI up to the first scan or the end of the image, in
 * order; fill bytes and the markers without a length are stepped over. Stops
 * quietly at bytes that are not a marker or a length that cannot be one.
 */
export function* jpegSegments(bytes: Uint8Array): Generator<JpegSegment> {
  if (!startsJpeg(bytes)) return;
  let at = 2;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff) return;
    const marker = bytes[at + 1];
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2; // TEM and RSTn stand alone
      continue;
    }
    if (marker === 0xda || marker === 0xd9) return;
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (length < 2) return;
    yield { marker, at, body: bytes.subarray(at + 4, Math.min(bytes.length, at + 2 + length)) };
    at += 2 + length;
  }
}
