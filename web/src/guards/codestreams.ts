// The frame a compressed image frame declares in its own header: the size
// its decoder will allocate for, whatever the DICOM attributes say. JPEG
// (every process), JPEG-LS, JPEG 2000 and HTJ2K (raw codestream or JP2 file)
// and JPEG XL (codestream or container) carry one.

import { jpegSegments } from './jpegSegments';

export interface DeclaredFrame {
  width: number;
  height: number;
  /** Components (samples per pixel); undefined where the header is not read that far. */
  components?: number;
  /** Bits per sample of the widest component; undefined where the header is not read that far. */
  bits?: number;
}

const jpegSyntaxes = new Set(['50', '51', '52', '53', '54', '55', '56', '57', '58', '59', '60', '61', '62', '63', '64', '65', '66', '70']);
const jpegLsSyntaxes = new Set(['80', '81']);
const j2kSyntaxes = new Set(['90', '91', '92', '93', '201', '202', '203']);
const jxlSyntaxes = new Set(['110', '111', '112']);
const compressedPrefix = '1.2.840.10008.1.2.4.';

/** Start-of-frame markers of the JPEG processes (not DHT C4, JPG C8 or DAC CC), and JPEG-LS's F7. */
function isStartOfFrame(marker: number): boolean {
  return (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) || marker === 0xf7;
}

const u16 = (b: Uint8Array, at: number) => (b[at] << 8) | b[at + 1];
const u32 = (b: Uint8Array, at: number) => (b[at] * 0x1000000 + ((b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3])) >>> 0;

/** JPEG and JPEG-LS: the first start-of-frame segment after SOI, before any scan. */
function jpegFrame(b: Uint8Array): DeclaredFrame | undefined {
  for (const { marker, body } of jpegSegments(b)) {
    if (!isStartOfFrame(marker)) continue;
    if (body.length < 6) return undefined;
    return { bits: body[0], height: u16(body, 1), width: u16(body, 3), components: body[5] };
  }
  return undefined;
}

/** JPEG 2000 codestream: SOC, then the SIZ segment. */
function j2kCodestream(b: Uint8Array, at: number): DeclaredFrame | undefined {
  if (at + 44 > b.length || u16(b, at) !== 0xff4f || u16(b, at + 2) !== 0xff51) return undefined;
  // after the marker: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, four tile fields, Csiz, then Ssiz XRsiz YRsiz per component
  const siz = at + 4;
  const width = u32(b, siz + 4) - u32(b, siz + 12);
  const height = u32(b, siz + 8) - u32(b, siz + 16);
  const components = u16(b, siz + 36);
  let bits = 0;
  for (let c = 0; c < components && siz + 38 + 3 * c < b.length; c++) bits = Math.max(bits, (b[siz + 38 + 3 * c] & 0x7f) + 1);
  return { width, height, components, bits };
}

/** The payload of the first box of `type` in an ISO box sequence (JP2, JPEG XL container). */
function boxPayload(b: Uint8Array, type: string): number | undefined {
  let at = 0;
  while (at + 8 <= b.length) {
    let size = u32(b, at);
    let header = 8;
    if (size === 1) {
      if (at + 16 > b.length) return undefined;
      size = u32(b, at + 8) * 0x100000000 + u32(b, at + 12);
      header = 16;
    } else if (size === 0) {
      size = b.length - at;
    }
    if (String.fromCharCode(b[at + 4], b[at + 5], b[at + 6], b[at + 7]) === type) return at + header;
    if (size < header) return undefined;
    at += size;
  }
  return undefined;
}

function j2kFrame(b: Uint8Array): DeclaredFrame | undefined {
  if (u16(b, 0) === 0xff4f) return j2kCodestream(b, 0);
  const payload = boxPayload(b, 'jp2c');
  return payload === undefined ? undefined : j2kCodestream(b, payload);
}

/** Reads bits lowest first, as JPEG XL's headers are written. */
class Bits {
  private at: number;
  private bit = 0;
  constructor(
    private readonly b: Uint8Array,
    from: number,
  ) {
    this.at = from;
  }
  read(count: number): number {
    let value = 0;
    for (let i = 0; i < count; i++) {
      if (this.at >= this.b.length) throw new RangeError('header cut short');
      value += ((this.b[this.at] >> this.bit) & 1) * 2 ** i;
      if (++this.bit === 8) {
        this.bit = 0;
        this.at += 1;
      }
    }
    return value;
  }
}

/** JPEG XL's ratios of width to height, by the 3-bit code of the size header. */
const jxlRatios = [0, 1, 12 / 10, 4 / 3, 3 / 2, 16 / 9, 5 / 4, 2];

/** JPEG XL codestream: the size header after the signature FF 0A. */
function jxlCodestream(b: Uint8Array, at: number): DeclaredFrame | undefined {
  if (at + 2 > b.length || b[at] !== 0xff || b[at + 1] !== 0x0a) return undefined;
  try {
    const bits = new Bits(b, at + 2);
    const small = bits.read(1) === 1;
    const dimension = () => (small ? (bits.read(5) + 1) * 8 : 1 + bits.read([9, 13, 18, 30][bits.read(2)]));
    const height = dimension();
    const ratio = bits.read(3);
    const width = ratio === 0 ? dimension() : Math.floor(height * jxlRatios[ratio]);
    return { width, height };
  } catch {
    return undefined;
  }
}

function jxlFrame(b: Uint8Array): DeclaredFrame | undefined {
  if (b[0] === 0xff) return jxlCodestream(b, 0);
  const whole = boxPayload(b, 'jxlc');
  if (whole !== undefined) return jxlCodestream(b, whole);
  const part = boxPayload(b, 'jxlp');
  return part === undefined ? undefined : jxlCodestream(b, part + 4);
}

/**
 * The frame the header of `bytes` (one compressed frame) declares; undefined
 * for a syntax without such a header or a header that cannot be read (the
 * decoder then fails on its own).
 */
export function declaredFrame(bytes: Uint8Array, transferSyntax: string): DeclaredFrame | undefined {
  if (!transferSyntax.startsWith(compressedPrefix)) return undefined;
  const kind = transferSyntax.slice(compressedPrefix.length);
  if (jpegSyntaxes.has(kind) || jpegLsSyntaxes.has(kind)) return jpegFrame(bytes);
  if (j2kSyntaxes.has(kind)) return j2kFrame(bytes);
  if (jxlSyntaxes.has(kind)) return jxlFrame(bytes);
  return undefined;
}

/** The image as its attributes describe it. */
export interface ImageShape {
  rows: number;
  columns: number;
  samplesPerPixel: number;
  bitsAllocated: number;
}

/** Whether the declared frame asks for more than the image holds, in any of its dimensions. */
export function exceedsImage(frame: DeclaredFrame, image: ImageShape): boolean {
  return (
    frame.width > image.columns ||
    frame.height > image.rows ||
    (frame.components !== undefined && frame.components > image.samplesPerPixel) ||
    (frame.bits !== undefined && frame.bits > image.bitsAllocated)
  );
}
