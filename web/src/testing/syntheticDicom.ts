// Writes small Part 10 files (explicit VR little endian, 16-bit grey) for
// the page's browser and program tests and benchmarks: an image whose
// pixels, photometric interpretation, rescale and stored windows the test
// chooses.

export interface SyntheticImage {
  rows: number;
  columns: number;
  /** Stored pixel values, row by row. */
  pixels: Uint16Array | Int16Array;
  photometric?: 'MONOCHROME1' | 'MONOCHROME2';
  bitsStored?: number;
  modality?: string;
  rescale?: { slope: number; intercept: number };
  windows?: Array<{ center: number; width: number; explanation?: string }>;
  studyUID?: string;
  seriesUID?: string;
  sopUID?: string;
  seriesNumber?: number;
  instanceNumber?: number;
  /** Image Position (Patient); the images lie in axial planes. */
  position?: [number, number, number];
  pixelSpacing?: number;
  thickness?: number;
  patientName?: string;
  patientId?: string;
  /** One overlay plane (group 6000): its size, one-based origin and bits, row by row. */
  overlay?: { rows: number; columns: number; origin: [row: number, column: number]; bits: (row: number, column: number) => boolean };
}

const explicitLittleEndian = '1.2.840.10008.1.2.1';
const ctImageStorage = '1.2.840.10008.5.1.4.1.1.2';
const longVRs = new Set(['OB', 'OW', 'OF', 'SQ', 'UT', 'UN']);

class Writer {
  private chunks: Uint8Array[] = [];
  length = 0;

  bytes(data: Uint8Array): void {
    this.chunks.push(data);
    this.length += data.length;
  }

  element(group: number, element: number, vr: string, value: Uint8Array): void {
    const long = longVRs.has(vr);
    const head = new DataView(new ArrayBuffer(long ? 12 : 8));
    head.setUint16(0, group, true);
    head.setUint16(2, element, true);
    head.setUint8(4, vr.charCodeAt(0));
    head.setUint8(5, vr.charCodeAt(1));
    if (long) head.setUint32(8, value.length, true);
    else head.setUint16(6, value.length, true);
    this.bytes(new Uint8Array(head.buffer));
    this.bytes(value);
  }

  text(group: number, element: number, vr: string, value: string): void {
    let data = new TextEncoder().encode(value);
    if (data.length % 2 === 1) {
      const padded = new Uint8Array(data.length + 1);
      padded.set(data);
      padded[data.length] = vr === 'UI' ? 0 : 0x20;
      data = padded;
    }
    this.element(group, element, vr, data);
  }

  us(group: number, element: number, value: number): void {
    const data = new Uint8Array(2);
    new DataView(data.buffer).setUint16(0, value, true);
    this.element(group, element, 'US', data);
  }

  ul(group: number, element: number, value: number): void {
    const data = new Uint8Array(4);
    new DataView(data.buffer).setUint32(0, value, true);
    this.element(group, element, 'UL', data);
  }

  result(): Uint8Array {
    const out = new Uint8Array(this.length);
    let at = 0;
    for (const chunk of this.chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }
}

function writeOverlay(body: Writer, overlay: NonNullable<SyntheticImage['overlay']>): void {
  const { rows, columns, origin, bits } = overlay;
  body.us(0x6000, 0x0010, rows);
  body.us(0x6000, 0x0011, columns);
  const originBytes = new Uint8Array(4);
  new DataView(originBytes.buffer).setInt16(0, origin[0], true);
  new DataView(originBytes.buffer).setInt16(2, origin[1], true);
  body.element(0x6000, 0x0050, 'SS', originBytes);
  body.us(0x6000, 0x0100, 1);
  body.us(0x6000, 0x0102, 0);
  const data = new Uint8Array(Math.ceil((rows * columns) / 16) * 2);
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < columns; c++) {
      const bit = r * columns + c;
      if (bits(r, c)) data[bit >> 3] |= 1 << (bit & 7);
    }
  }
  body.element(0x6000, 0x3000, 'OW', data);
}

let counter = 0;

function decimal(value: number): string {
  return Number.isInteger(value) ? String(value) : String(Number(value.toPrecision(10)));
}

export function syntheticDicom(image: SyntheticImage): Uint8Array {
  counter += 1;
  const sopUID = image.sopUID ?? `2.25.${Date.now()}${counter}`;
  const studyUID = image.studyUID ?? '2.25.1001';
  const seriesUID = image.seriesUID ?? '2.25.1001.1';
  const signed = image.pixels instanceof Int16Array;
  const bitsStored = image.bitsStored ?? 16;
  const [x, y, z] = image.position ?? [0, 0, 0];
  const spacing = image.pixelSpacing ?? 0.5;

  const meta = new Writer();
  meta.element(0x0002, 0x0001, 'OB', new Uint8Array([0, 1]));
  meta.text(0x0002, 0x0002, 'UI', ctImageStorage);
  meta.text(0x0002, 0x0003, 'UI', sopUID);
  meta.text(0x0002, 0x0010, 'UI', explicitLittleEndian);

  const body = new Writer();
  body.text(0x0008, 0x0016, 'UI', ctImageStorage);
  body.text(0x0008, 0x0018, 'UI', sopUID);
  body.text(0x0008, 0x0020, 'DA', '20240110');
  body.text(0x0008, 0x0060, 'CS', image.modality ?? 'CT');
  body.text(0x0008, 0x103e, 'LO', 'Synthetic');
  body.text(0x0010, 0x0010, 'PN', image.patientName ?? 'TEST^SYNTHETIC');
  body.text(0x0010, 0x0020, 'LO', image.patientId ?? '0099999');
  body.text(0x0018, 0x0050, 'DS', decimal(image.thickness ?? 1));
  body.text(0x0020, 0x000d, 'UI', studyUID);
  body.text(0x0020, 0x000e, 'UI', seriesUID);
  body.text(0x0020, 0x0011, 'IS', String(image.seriesNumber ?? 1));
  body.text(0x0020, 0x0013, 'IS', String(image.instanceNumber ?? 1));
  body.text(0x0020, 0x0032, 'DS', [x, y, z].map(decimal).join('\\'));
  body.text(0x0020, 0x0037, 'DS', '1\\0\\0\\0\\1\\0');
  body.text(0x0020, 0x0052, 'UI', `${studyUID}.9`);
  body.us(0x0028, 0x0002, 1);
  body.text(0x0028, 0x0004, 'CS', image.photometric ?? 'MONOCHROME2');
  body.us(0x0028, 0x0010, image.rows);
  body.us(0x0028, 0x0011, image.columns);
  body.text(0x0028, 0x0030, 'DS', `${decimal(spacing)}\\${decimal(spacing)}`);
  body.us(0x0028, 0x0100, 16);
  body.us(0x0028, 0x0101, bitsStored);
  body.us(0x0028, 0x0102, bitsStored - 1);
  body.us(0x0028, 0x0103, signed ? 1 : 0);
  if (image.windows && image.windows.length > 0) {
    body.text(0x0028, 0x1050, 'DS', image.windows.map((w) => decimal(w.center)).join('\\'));
    body.text(0x0028, 0x1051, 'DS', image.windows.map((w) => decimal(w.width)).join('\\'));
    if (image.windows.some((w) => w.explanation)) {
      body.text(0x0028, 0x1055, 'LO', image.windows.map((w) => w.explanation ?? '').join('\\'));
    }
  }
  if (image.rescale) {
    body.text(0x0028, 0x1052, 'DS', decimal(image.rescale.intercept));
    body.text(0x0028, 0x1053, 'DS', decimal(image.rescale.slope));
  }
  if (image.overlay) writeOverlay(body, image.overlay);
  const pixels = new Uint8Array(image.pixels.buffer, image.pixels.byteOffset, image.pixels.byteLength);
  body.element(0x7fe0, 0x0010, 'OW', pixels);

  const metaBytes = meta.result();
  const file = new Writer();
  file.bytes(new Uint8Array(128));
  file.bytes(new TextEncoder().encode('DICM'));
  file.ul(0x0002, 0x0000, metaBytes.length);
  file.bytes(metaBytes);
  file.bytes(body.result());
  return file.result();
}

/** A synthetic CT slice: body, a bone disc and a vessel that moves with z (stored values, rescale −1024). */
export function ctPixels(size: number, z: number): Uint16Array {
  const out = new Uint16Array(size * size);
  const c = (size - 1) / 2;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const dx = (x - c) / (size * 0.45);
      const dy = (y - c) / (size * 0.35);
      let v = 0;
      if (dx * dx + dy * dy <= 1) {
        v = 1064 + ((x * 7 + y * 13 + z) % 40);
        const sx = (x - c) / (size * 0.08);
        const sy = (y - c - size * 0.2) / (size * 0.08);
        if (sx * sx + sy * sy <= 1) v = 1724 + ((x + y) % 200);
        const vx = (x - c + size * 0.15 * Math.sin(z / 20)) / (size * 0.06);
        const vy = (y - c + size * 0.05) / (size * 0.06);
        if (vx * vx + vy * vy <= 1) v = 1224;
      }
      out[y * size + x] = v;
    }
  }
  return out;
}

/** Slice i of the benchmarks' generated CT (axial, 1 mm apart, W/L 400/40). */
export function benchCtSlice(i: number, size: number, seriesUID: string): Uint8Array {
  return syntheticDicom({
    rows: size,
    columns: size,
    pixels: ctPixels(size, i),
    rescale: { slope: 1, intercept: -1024 },
    windows: [{ center: 40, width: 400 }],
    seriesUID,
    studyUID: seriesUID.replace(/\.1$/, ''),
    sopUID: `${seriesUID}.${i + 1}`,
    instanceNumber: i + 1,
    position: [0, 0, -i],
  });
}
