// DICOM text as the page shows it. Thai hospitals write Thai as UTF-8
// (ISO_IR 192), as TIS-620 (ISO_IR 166) or as TIS-620 bytes in files that
// declare no character set at all; the last kind reaches us from the
// metadata parser decoded byte by byte, and is read again here as Thai.
// Text under code extensions (a character set of several values) is
// decoded by its escape sequences (extendedText.ts).

import { convertBytes } from 'dicom-character-set';
import { baseImageId } from '../registry/imageIds';
import { decodeExtendedText, hasCodeExtensions } from './extendedText';

const utf8 = new TextDecoder('utf-8');
const thai = new TextDecoder('windows-874');
// The WHATWG "latin1" label is windows-1252.
const latin = new TextDecoder('latin1');

const defaultCharsets = new Set(['', 'ISO_IR 6', 'ISO 2022 IR 6']);
const thaiCharsets = new Set(['ISO_IR 166', 'ISO 2022 IR 166']);

/** ISO 2022 escape sequences (ESC, intermediate bytes, final byte) switch code elements; they are never text. */
const escapeSequences = /\u001b[\u0020-\u002f]*[\u0030-\u007e]?/g;

function firstCharset(charset: string | undefined | null): string {
  return (charset ?? '').split('\\')[0].trim();
}

/**
 * True when a Specific Character Set is a default repertoire alone: its
 * first value is one, and it names no code extensions after it.
 */
export function isDefaultCharset(charset: string | undefined | null): boolean {
  return defaultCharsets.has(firstCharset(charset)) && !hasCodeExtensions(charset);
}

/** Another declared set by its own decoder; undefined for one the decoder does not know. */
function decodeOtherSet(bytes: Uint8Array, first: string): string | undefined {
  try {
    return convertBytes(first, bytes);
  } catch {
    return undefined;
  }
}

function decodeBytes(bytes: Uint8Array, charset: string | undefined | null): string {
  const first = firstCharset(charset);
  if (first === 'ISO_IR 192') return utf8.decode(bytes);
  if (hasCodeExtensions(charset)) {
    const decoded = decodeExtendedText(bytes, charset ?? '');
    if (decoded !== undefined) return decoded;
  }
  if (defaultCharsets.has(first) || thaiCharsets.has(first)) return thai.decode(bytes);
  return decodeOtherSet(bytes, first) ?? latin.decode(bytes);
}

/** Decodes raw element bytes by the file's Specific Character Set. */
export function decodeDicomText(bytes: Uint8Array, charset: string | undefined | null): string {
  return decodeBytes(bytes, charset).replace(/\0/g, '').replace(escapeSequences, '').trim();
}

/** Reads as Thai a string that a byte-by-byte decoding made of TIS-620 bytes. */
export function thaiRedecode(text: string): string {
  if (!/[\u00a1-\u00fb]/.test(text)) return text;
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code > 255) return text;
    bytes[i] = code;
  }
  return thai.decode(bytes);
}

function personNameText(name: Record<string, unknown>): string {
  const group = [name.Alphabetic, name.Ideographic].find((g) => typeof g === 'string' && g !== '');
  return typeof group === 'string' ? group.replace(/\^+/g, ' ').trim() : '';
}

/** A naturalised metadata value as display text. */
export function valueText(value: unknown, redecode: boolean): string {
  if (value === undefined || value === null) return '';
  if (Array.isArray(value)) {
    return value
      .map((v) => valueText(v, redecode))
      .filter((t) => t !== '')
      .join('\\');
  }
  if (typeof value === 'object') {
    if (ArrayBuffer.isView(value) || value instanceof ArrayBuffer) return '';
    const text = personNameText(value as Record<string, unknown>).replace(escapeSequences, '');
    return redecode ? thaiRedecode(text) : text;
  }
  const text = String(value).replace(escapeSequences, '').trim();
  return redecode && typeof value === 'string' ? thaiRedecode(text) : text;
}

const imageCharsets = new Map<string, string>();

/** Records the Specific Character Set of an image's file (nothing for none). */
export function setImageCharset(imageId: string, charset: string | undefined | null): void {
  if (charset === undefined || charset === null) return;
  imageCharsets.set(baseImageId(imageId), charset);
}

/** The Specific Character Set an image's file declares, as its whole text; undefined when none is recorded. */
export function imageCharset(imageId: string): string | undefined {
  return imageCharsets.get(baseImageId(imageId));
}

export function clearImageCharsets(): void {
  imageCharsets.clear();
}

export type StringReader = (value: unknown) => string;

/** The text reader of an image: Thai re-decoding on when its file declared a default set. */
export function dicomStringReader(imageId?: string | null): StringReader {
  const charset = imageId ? imageCharsets.get(baseImageId(imageId)) : undefined;
  const redecode = charset !== undefined && isDefaultCharset(charset);
  return (value) => valueText(value, redecode);
}

const decimal = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** The first value as a finite number, else the fallback. */
export function toNumber(value: unknown, fallback: number): number {
  const first = Array.isArray(value) ? value[0] : value;
  let n = Number.NaN;
  if (typeof first === 'number') n = first;
  else if (typeof first === 'bigint') n = Number(first);
  else if (typeof first === 'string') {
    const text = first.trim();
    n = text === '' ? 0 : decimal.test(text) ? Number(text) : Number.NaN;
  }
  return Number.isFinite(n) ? n : fallback;
}

/** YYYYMMDD as DD/MM/YYYY; any other text unchanged. */
export function formatDicomDate(text: string): string {
  const m = /^(\d{4})(\d{2})(\d{2})$/.exec(text ?? '');
  return m ? `${m[3]}/${m[2]}/${m[1]}` : (text ?? '');
}

/** A time beginning HHMM as HH:MM; anything else as empty text. */
export function formatDicomTime(text: string): string {
  const m = /^(\d{2})(\d{2})/.exec(text ?? '');
  return m ? `${m[1]}:${m[2]}` : '';
}
