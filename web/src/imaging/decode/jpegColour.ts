// Whether a colour JPEG's decoder must turn YCbCr into RGB. The stream's
// own markers decide first (an Adobe APP14 marker's transform flag, then a
// JFIF APP0 marker, which means YCbCr); without them the DICOM Photometric
// Interpretation does (RGB: none; YBR_*: transform), as DCMTK decides; only
// when it names neither do component ids 'R' 'G' 'B' mean RGB. JPEG
// decoders that see neither marker guess YCbCr unless the ids spell RGB, so
// a stream whose header says RGB was shown in false colours;
// `withColourDecision` writes the decision into the stream as an Adobe
// marker when the decoder would guess otherwise.

import { jpegSegments, startsJpeg } from '../../guards/jpegSegments';

interface Markers {
  jfif: boolean;
  /** The Adobe marker's transform flag, when there is one. */
  adobe?: number;
  /** Component ids of the frame header. */
  ids: number[];
}

function isFrameHeader(marker: number): boolean {
  return marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
}

/** The markers before the first scan; undefined when the bytes are no JPEG stream. */
function readMarkers(bytes: Uint8Array): Markers | undefined {
  if (!startsJpeg(bytes)) return undefined;
  const found: Markers = { jfif: false, ids: [] };
  for (const { marker, body } of jpegSegments(bytes)) {
    const tag = String.fromCharCode(...body.subarray(0, 5));
    if (marker === 0xe0 && tag === 'JFIF\0') found.jfif = true;
    if (marker === 0xee && tag === 'Adobe' && body.length >= 12) found.adobe = body[11];
    if (isFrameHeader(marker) && body.length >= 6) {
      const count = body[5];
      for (let c = 0; c < count && 6 + 3 * c < body.length; c++) found.ids.push(body[6 + 3 * c]);
    }
  }
  return found;
}

const spellsRgb = (ids: number[]) => ids.length === 3 && ids[0] === 0x52 && ids[1] === 0x47 && ids[2] === 0x42;

/** Whether decoding this three-component stream turns YCbCr into RGB; undefined for other streams. */
export function jpegTransformsColour(bytes: Uint8Array, photometric: string): boolean | undefined {
  const markers = readMarkers(bytes);
  if (!markers || markers.ids.length !== 3) return undefined;
  if (markers.adobe !== undefined) return markers.adobe !== 0;
  if (markers.jfif) return true;
  if (photometric === 'RGB') return false;
  if (photometric.startsWith('YBR')) return true;
  return !spellsRgb(markers.ids);
}

/** What a JPEG decoder does when the stream has neither marker: YCbCr unless the ids spell RGB. */
function decoderGuess(markers: Markers): boolean {
  return !spellsRgb(markers.ids);
}

/** An Adobe APP14 segment: version 100, no flags, the transform given. */
function adobeSegment(transform: boolean): Uint8Array {
  return Uint8Array.of(0xff, 0xee, 0x00, 0x0e, 0x41, 0x64, 0x6f, 0x62, 0x65, 0x00, 0x64, 0, 0, 0, 0, transform ? 1 : 0);
}

/**
 * The stream as a JPEG decoder should see it: unchanged when its markers
 * already say what to do or the decoder's guess is right, else with an
 * Adobe marker after SOI that states the decision.
 */
export function withColourDecision(bytes: Uint8Array, photometric: string): Uint8Array {
  const markers = readMarkers(bytes);
  if (!markers || markers.ids.length !== 3 || markers.jfif || markers.adobe !== undefined) return bytes;
  const transform = jpegTransformsColour(bytes, photometric)!;
  if (transform === decoderGuess(markers)) return bytes;
  const segment = adobeSegment(transform);
  const out = new Uint8Array(bytes.length + segment.length);
  out.set(bytes.subarray(0, 2));
  out.set(segment, 2);
  out.set(bytes.subarray(2), 2 + segment.length);
  return out;
}
