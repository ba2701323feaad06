// A walk over a Part 10 file's element headers that checks every declared
// length against the bytes that are there. The imaging library sizes its
// buffers from these lengths, so a file whose lengths run past its end
// (crafted or cut short) is refused before the library sees it.

const undefinedLength = 0xffffffff;
const maxDepth = 64;
const longVRs = new Set(['OB', 'OD', 'OF', 'OL', 'OV', 'OW', 'SQ', 'SV', 'UC', 'UN', 'UR', 'UT', 'UV']);
const implicitLittleEndian = '1.2.840.10008.1.2';
const explicitBigEndian = '1.2.840.10008.1.2.2';

class Damaged extends Error {}

interface Syntax {
  explicit: boolean;
  little: boolean;
}

/** An undefined-length UN element: where its length field is, and how long its value is. */
export interface OpenLengthUn {
  lengthAt: number;
  length: number;
  little: boolean;
}

class Walk {
  private readonly view: DataView;
  /** Every undefined-length UN element met, in file order of their ends. */
  readonly openLengthUn: OpenLengthUn[] = [];

  constructor(private readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }

  u16(at: number, little: boolean): number {
    return this.view.getUint16(at, little);
  }

  u32(at: number, little: boolean): number {
    return this.view.getUint32(at, little);
  }

  /** The elements from `pos` to `end`, or to an item delimiter; the position after them. */
  dataSet(s: Syntax, pos: number, end: number, depth: number, inUndefinedItem: boolean): number {
    if (depth > maxDepth) throw new Damaged();
    while (pos < end) {
      if (pos + 8 > end) throw new Damaged();
      const group = this.u16(pos, s.little);
      const element = this.u16(pos + 2, s.little);
      if (group === 0xfffe) {
        if (element === 0xe00d && inUndefinedItem) return pos + 8;
        throw new Damaged();
      }
      let vr = '';
      let length: number;
      let valueAt: number;
      if (s.explicit) {
        vr = String.fromCharCode(this.bytes[pos + 4], this.bytes[pos + 5]);
        if (longVRs.has(vr)) {
          if (pos + 12 > end) throw new Damaged();
          length = this.u32(pos + 8, s.little);
          valueAt = pos + 12;
        } else {
          length = this.u16(pos + 6, s.little);
          valueAt = pos + 8;
        }
      } else {
        length = this.u32(pos + 4, s.little);
        valueAt = pos + 8;
      }
      if (length === undefinedLength) {
        const pixels = group === 0x7fe0 && element === 0x0010;
        // An undefined-length UN holds a sequence in implicit little endian.
        const inner = vr === 'UN' ? { explicit: false, little: true } : s;
        const after = this.items(inner, valueAt, end, undefined, depth, pixels);
        if (vr === 'UN') this.openLengthUn.push({ lengthAt: valueAt - 4, length: after - valueAt, little: s.little });
        pos = after;
        continue;
      }
      const valueEnd = valueAt + length;
      if (valueEnd > end) throw new Damaged();
      if (vr === 'SQ' || this.holdsItems(s, group, vr, valueAt, length)) {
        this.items(vr === 'UN' ? { explicit: false, little: true } : s, valueAt, end, valueEnd, depth, false);
      }
      pos = valueEnd;
    }
    if (inUndefinedItem) throw new Damaged();
    return pos;
  }

  /** A value of unknown type (implicit syntax, UN) that starts like a sequence's first item. */
  private holdsItems(s: Syntax, group: number, vr: string, at: number, length: number): boolean {
    if (s.explicit && vr !== 'UN') return false;
    if (group === 0x7fe0 || (group & 0xff00) === 0x6000 || length < 8) return false;
    const little = vr === 'UN' ? true : s.little;
    return this.u16(at, little) === 0xfffe && this.u16(at + 2, little) === 0xe000;
  }

  /** Items up to a sequence delimiter (undefined length) or to `definedEnd`. */
  private items(s: Syntax, pos: number, end: number, definedEnd: number | undefined, depth: number, fragments: boolean): number {
    for (;;) {
      if (definedEnd !== undefined && pos === definedEnd) return pos;
      const limit = definedEnd ?? end;
      if (pos + 8 > limit) throw new Damaged();
      const group = this.u16(pos, s.little);
      const element = this.u16(pos + 2, s.little);
      const length = this.u32(pos + 4, s.little);
      pos += 8;
      if (group === 0xfffe && element === 0xe0dd && definedEnd === undefined) return pos;
      if (group !== 0xfffe || element !== 0xe000) throw new Damaged();
      if (length === undefinedLength) {
        if (fragments) throw new Damaged();
        pos = this.dataSet(s, pos, limit, depth + 1, true);
        continue;
      }
      if (pos + length > limit) throw new Damaged();
      if (!fragments) this.dataSet(s, pos, pos + length, depth + 1, false);
      pos += length;
    }
  }
}

function text(bytes: Uint8Array, at: number, length: number): string {
  let out = '';
  for (let i = at; i < at + length; i += 1) out += String.fromCharCode(bytes[i]);
  return out.replace(/[\0 ]+$/, '');
}

/**
 * The file with each undefined-length UN element given its length (its
 * items and delimiters become an opaque value of known length), or the
 * bytes themselves when there is none; undefined when a length does not fit.
 * Readers that take such an element's items for explicit VR (they are
 * implicit) then read the rest of the file as it is.
 */
export function withUnLengthsDefined(bytes: Uint8Array): Uint8Array | undefined {
  const walk = walkFile(bytes);
  if (!walk || walk.openLengthUn.length === 0) return walk && bytes;
  const out = bytes.slice();
  const view = new DataView(out.buffer);
  for (const { lengthAt, length, little } of walk.openLengthUn) view.setUint32(lengthAt, length, little);
  return out;
}

/**
 * Walks the file in its transfer syntax (a deflated file must be given
 * inflated); undefined unless every element, item and fragment ends within it.
 */
function walkFile(bytes: Uint8Array): Walk | undefined {
  const walk = new Walk(bytes);
  const signed = bytes.length >= 132 && text(bytes, 128, 4) === 'DICM';
  let pos = signed ? 132 : 0;
  let syntax = '';
  try {
    // The meta information: explicit little endian, group 0002.
    while (pos + 8 <= bytes.length && walk.u16(pos, true) === 0x0002) {
      const element = walk.u16(pos + 2, true);
      const vr = text(bytes, pos + 4, 2);
      const long = longVRs.has(vr);
      if (long && pos + 12 > bytes.length) return undefined;
      const length = long ? walk.u32(pos + 8, true) : walk.u16(pos + 6, true);
      const valueAt = pos + (long ? 12 : 8);
      if (length === undefinedLength || valueAt + length > bytes.length) return undefined;
      if (element === 0x0010) syntax = text(bytes, valueAt, length);
      pos = valueAt + length;
    }
    const s: Syntax = {
      explicit: syntax !== implicitLittleEndian,
      little: syntax !== explicitBigEndian,
    };
    walk.dataSet(s, pos, bytes.length, 0, false);
    return walk;
  } catch (error) {
    if (error instanceof Damaged || error instanceof RangeError) return undefined;
    throw error;
  }
}
