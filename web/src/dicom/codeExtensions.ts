// Parsed metadata of a file written under ISO 2022 code extensions (see
// extendedText.ts). The metadata parser reads such text with the first
// value's decoder alone and splits it into values and name groups on raw
// bytes, although inside a two-byte Japanese run "^", "=" and "\" are halves of characters. The text
// is decoded again here from the file's own bytes, and the parsed values
// are replaced, so every reader of the metadata gets the real text.

import dcmjs from 'dcmjs';
import { decodeExtendedText, escapeByte, hasCodeExtensions } from './extendedText';
import { parseDataSet } from './parse';
import type { DataSet, Element } from './parse';

type Natural = Record<string, unknown>;
type NameGroups = { Alphabetic?: string; Ideographic?: string; Phonetic?: string };

const nameKeys = ['Alphabetic', 'Ideographic', 'Phonetic'] as const;

const isObject = (v: unknown): v is Natural =>
  !!v && typeof v === 'object' && !Array.isArray(v) && !ArrayBuffer.isView(v) && !(v instanceof ArrayBuffer);

function isPersonName(v: unknown): v is NameGroups {
  if (!isObject(v)) return false;
  const keys = Object.keys(v);
  return keys.length > 0 && keys.every((k) => (nameKeys as readonly string[]).includes(k));
}

const dropPadding = (text: string) => text.replace(/[\0 ]+$/, '');

/** The element of a natural key: its keyword's tag in the dictionary, or the key itself when it is a tag. */
function elementOf(dataSet: DataSet, key: string): Element | undefined {
  let hex: string | undefined = /^[0-9a-fA-F]{8}$/.test(key) ? key : undefined;
  if (!hex) {
    const tag = dcmjs.data.DicomMetaDictionary.nameMap[key]?.tag;
    const m = tag ? /^\(([0-9A-Fa-f]{4}),([0-9A-Fa-f]{4})\)$/.exec(tag) : null;
    hex = m ? m[1] + m[2] : undefined;
  }
  return hex ? dataSet.elements[`x${hex.toLowerCase()}`] : undefined;
}

function valueBytes(dataSet: DataSet, element: Element): Uint8Array {
  return dataSet.byteArray.subarray(element.dataOffset, element.dataOffset + Math.max(0, element.length));
}

/** Only bytes outside ASCII, or an escape sequence, can decode differently. */
const needsDecoding = (bytes: Uint8Array) => bytes.some((b) => b >= 0x80 || b === escapeByte);

function nameGroupsOf(text: string): NameGroups {
  const groups: NameGroups = {};
  dropPadding(text)
    .split('=')
    .slice(0, 3)
    .forEach((group, i) => {
      if (group !== '') groups[nameKeys[i]] = group;
    });
  return groups;
}

/** The decoded value of a person-name element, in the shape the parser gave it. */
function personNameValue(parsed: unknown, decoded: string): unknown {
  const names = decoded.split('\\').map(nameGroupsOf);
  if (Array.isArray(parsed)) return names;
  // A single name object may carry array-like helpers of the parser: keep the object.
  const single = parsed as Natural;
  for (const key of nameKeys) delete single[key];
  Object.assign(single, names[0] ?? {});
  return single;
}

/** The decoded value of a text element, in the shape the parser gave it. */
function textValue(parsed: unknown, decoded: string): unknown {
  const values = decoded.split('\\').map(dropPadding);
  // A single value with a "\" inside is a text (LT, ST, UT), not a list.
  if (typeof parsed === 'string') return values.length === 1 ? values[0] : dropPadding(decoded);
  // A parsed list of several values that decodes to one was cut inside a character.
  if (values.length === 1 && Array.isArray(parsed) && parsed.length > 1) return values[0];
  return values;
}

const isText = (v: unknown) => typeof v === 'string' || (Array.isArray(v) && v.length > 0 && v.every((x) => typeof x === 'string'));
const isNames = (v: unknown) => isPersonName(v) || (Array.isArray(v) && v.length > 0 && v.every(isPersonName));

function redecodeDataSet(natural: Natural, dataSet: DataSet, charset: string): void {
  for (const [key, value] of Object.entries(natural)) {
    if (key === 'SpecificCharacterSet') continue;
    const element = elementOf(dataSet, key);
    if (!element) continue;
    if (element.items) {
      const items = Array.isArray(value) ? value : isObject(value) && !isPersonName(value) ? [value] : [];
      items.forEach((item, i) => {
        const raw = element.items?.[i]?.dataSet;
        if (isObject(item) && raw) redecodeDataSet(item, raw, charset);
      });
      continue;
    }
    const names = isNames(value);
    if (!names && !isText(value)) continue;
    const bytes = valueBytes(dataSet, element);
    if (!needsDecoding(bytes)) continue;
    const decoded = decodeExtendedText(bytes, charset, names ? 'PN' : element.vr);
    if (decoded === undefined) continue;
    natural[key] = names ? personNameValue(value, decoded) : textValue(value, decoded);
  }
}

/**
 * Replaces the text values of a parsed object by their decoding under the
 * file's code extensions; does nothing for any other character set. `file`
 * is the file as the metadata parser read it. Values that cannot be decoded
 * stay as parsed.
 */
export function redecodeCodeExtensions(natural: Natural, file: Uint8Array, charset: string): void {
  if (!hasCodeExtensions(charset)) return;
  let dataSet: DataSet;
  try {
    dataSet = parseDataSet(file, true);
  } catch {
    return;
  }
  redecodeDataSet(natural, dataSet, charset);
}
