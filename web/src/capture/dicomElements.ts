// Explicit VR little endian encoding of DICOM elements, for the files the
// page writes itself: elements in tag order, text padded to even length
// (0x00 for UI, a space otherwise), 4-byte lengths for the long VRs.

export interface Element {
  tag: number;
  vr: string;
  value: Uint8Array;
}

const longVRs = new Set(['OB', 'OW', 'OF', 'SQ', 'UT', 'UN', 'UC', 'UR', 'OD', 'OL', 'OV', 'SV', 'UV']);

export const tagOf = (group: number, element: number) => group * 65536 + element;

/** "2.25." + a fresh random UUID read as one 128-bit number. */
export function newUid(uuid: string = crypto.randomUUID()): string {
  return `2.25.${BigInt(`0x${uuid.replace(/-/g, '')}`).toString(10)}`;
}

export function textElement(tag: number, vr: string, text: string): Element {
  let value = new TextEncoder().encode(text);
  if (value.length % 2 === 1) {
    const padded = new Uint8Array(value.length + 1);
    padded.set(value);
    padded[value.length] = vr === 'UI' ? 0 : 0x20;
    value = padded;
  }
  return { tag, vr, value };
}

export function usElement(tag: number, n: number): Element {
  const value = new Uint8Array(2);
  new DataView(value.buffer).setUint16(0, n, true);
  return { tag, vr: 'US', value };
}

export function ulElement(tag: number, n: number): Element {
  const value = new Uint8Array(4);
  new DataView(value.buffer).setUint32(0, n, true);
  return { tag, vr: 'UL', value };
}

/** Binary bytes (OB), padded with one zero byte to even length. */
export function obElement(tag: number, bytes: Uint8Array): Element {
  if (bytes.length % 2 === 0) return { tag, vr: 'OB', value: bytes };
  const padded = new Uint8Array(bytes.length + 1);
  padded.set(bytes);
  return { tag, vr: 'OB', value: padded };
}

export function encodeElements(elements: Element[]): Uint8Array {
  const sorted = [...elements].sort((a, b) => a.tag - b.tag);
  const size = sorted.reduce((n, e) => n + (longVRs.has(e.vr) ? 12 : 8) + e.value.length, 0);
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  let at = 0;
  for (const e of sorted) {
    view.setUint16(at, Math.floor(e.tag / 65536), true);
    view.setUint16(at + 2, e.tag % 65536, true);
    out[at + 4] = e.vr.charCodeAt(0);
    out[at + 5] = e.vr.charCodeAt(1);
    if (longVRs.has(e.vr)) {
      view.setUint32(at + 8, e.value.length, true);
      at += 12;
    } else {
      view.setUint16(at + 6, e.value.length, true);
      at += 8;
    }
    out.set(e.value, at);
    at += e.value.length;
  }
  return out;
}
