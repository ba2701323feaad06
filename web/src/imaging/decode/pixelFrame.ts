// What a frame's header says about its pixels, and the sizes that follow
// from it. The decoders are held to these numbers: a frame decodes to
// exactly rows × columns × samples values or it does not show.

export interface FrameHeader {
  rows: number;
  columns: number;
  samplesPerPixel: number;
  bitsAllocated: number;
  bitsStored: number;
  pixelRepresentation: number;
  photometricInterpretation: string;
  planarConfiguration?: number;
}

export type Samples = Uint8Array | Int8Array | Uint16Array | Int16Array | Uint32Array | Int32Array | Float32Array;

export const pixelCount = (h: Pick<FrameHeader, 'rows' | 'columns'>): number => h.rows * h.columns;

/** Colour data stored two pixels to a group of four values (Y1 Y2 Cb Cr), as uncompressed YBR_FULL_422 is. */
export function isSubsampledColour(photometric: string): boolean {
  return photometric === 'YBR_FULL_422' || photometric === 'YBR_PARTIAL_422';
}

/** Values in one uncompressed frame: colour stored two pixels to four values takes fewer. */
export function storedValueCount(h: FrameHeader): number {
  if (h.samplesPerPixel === 3 && isSubsampledColour(h.photometricInterpretation)) return h.rows * Math.ceil(h.columns / 2) * 4;
  return pixelCount(h) * h.samplesPerPixel;
}

/** Bytes of one uncompressed frame (1-bit frames packed, rounded up to a whole byte). */
export function storedFrameBytes(h: FrameHeader): number {
  return Math.ceil((storedValueCount(h) * h.bitsAllocated) / 8);
}

/** The typed array the header calls for: its bits allocated and pixel representation. */
export function samplesType(h: Pick<FrameHeader, 'bitsAllocated' | 'pixelRepresentation'>) {
  const signed = h.pixelRepresentation === 1;
  if (h.bitsAllocated <= 8) return signed ? Int8Array : Uint8Array;
  if (h.bitsAllocated <= 16) return signed ? Int16Array : Uint16Array;
  return signed ? Int32Array : Uint32Array;
}

type SamplesType = ReturnType<typeof samplesType>;

/** Little-endian bytes seen as values of a typed array (a copy when not aligned). */
export function fromBytes(bytes: Uint8Array, Type: SamplesType): Samples {
  const size = Type.BYTES_PER_ELEMENT;
  const count = Math.floor(bytes.byteLength / size);
  const buffer = bytes.buffer as ArrayBuffer;
  if (bytes.byteOffset % size === 0) return new Type(buffer, bytes.byteOffset, count);
  return new Type(buffer.slice(bytes.byteOffset, bytes.byteOffset + count * size));
}

/**
 * The same values seen with the signedness the header calls for (the bits
 * stay as they are); values of another size are converted.
 */
export function reinterpret(values: Samples, Type: SamplesType): Samples {
  if (values instanceof Type || values instanceof Float32Array) return values;
  if (values.BYTES_PER_ELEMENT !== Type.BYTES_PER_ELEMENT) return Type.from(values as ArrayLike<number>);
  return fromBytes(new Uint8Array(values.buffer, values.byteOffset, values.byteLength), Type);
}

/** Unpacks 1-bit values (lowest bit first) into one byte each. */
export function unpackBits(packed: Uint8Array, count: number, bitOffset = 0): Uint8Array {
  const out = new Uint8Array(count);
  for (let i = 0; i < count; i++) {
    const bit = bitOffset + i;
    out[i] = (packed[bit >> 3] >> (bit & 7)) & 1;
  }
  return out;
}
