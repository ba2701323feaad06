// The rows of the tag browser: every element of an image's naturalised
// data set with its tag, keyword and value, sequences opened two levels
// deep, binary values as a size note, and patient data masked while names
// are hidden.

import type { StringReader } from '../dicom/dicomText';
import { maskText, maskedTags } from '../display/masks';
import { ReleasedPixelData } from '../registry/releasedPixels';

export interface TagRow {
  depth: number;
  tag: string;
  name: string;
  value: string;
}

/** The tag of a keyword as the dictionary writes it, e.g. "(0028,0030)"; empty when unknown. */
export type TagOf = (keyword: string) => string | undefined;

export const maxValueLength = 300;
/** Sequences are opened at depths 0 and 2; one at depth 4 shows only its item count. */
const openBelowDepth = 3;

export function tagText(keyword: string, tagOf: TagOf): string {
  const known = tagOf(keyword);
  if (known) return known;
  if (/^[0-9a-fA-F]{8}$/.test(keyword)) return `(${keyword.slice(0, 4)},${keyword.slice(4)})`.toUpperCase();
  return '';
}

const isBinary = (v: unknown): boolean => v instanceof ArrayBuffer || ArrayBuffer.isView(v);

/** The byte buffers of a bulk value (a buffer, or lists of them such as frames of fragments); undefined for any other value. */
function bulkPieces(value: unknown): (ArrayBuffer | ArrayBufferView)[] | undefined {
  if (isBinary(value)) return [value as ArrayBuffer | ArrayBufferView];
  if (!Array.isArray(value) || value.length === 0) return undefined;
  const pieces: (ArrayBuffer | ArrayBufferView)[] = [];
  for (const item of value) {
    const inner = bulkPieces(item);
    if (!inner) return undefined;
    pieces.push(...inner);
  }
  return pieces;
}

export function valueText(value: unknown, read: StringReader): string {
  // Pixel Data whose frames were given back tells the same as the frames did.
  if (value instanceof ReleasedPixelData) {
    const lengths = value.pieceLengths;
    return lengths.length === 1 ? `<binary ${lengths[0]} bytes>` : `<binary, ${lengths.length} fragments>`;
  }
  const pieces = bulkPieces(value);
  if (pieces?.length === 1) return `<binary ${pieces[0].byteLength} bytes>`;
  if (pieces) return `<binary, ${pieces.length} fragments>`;
  const text = read(value);
  return text.length > maxValueLength ? `${text.slice(0, maxValueLength)}…` : text;
}

type DataSet = Record<string, unknown>;

const nameGroups = ['Alphabetic', 'Ideographic', 'Phonetic'];
/** A person name: an object of name groups only. */
const isPersonName = (v: object) => {
  const keys = Object.keys(v);
  return keys.length > 0 && keys.every((k) => nameGroups.includes(k));
};

const isPlainObject = (v: unknown): v is DataSet =>
  !!v && typeof v === 'object' && !Array.isArray(v) && !isBinary(v) && !(v instanceof ReleasedPixelData) && !isPersonName(v as object);

/** The items of a sequence: a list of data sets, or one data set alone (a sequence of one item). */
function sequenceItems(value: unknown): DataSet[] | undefined {
  if (Array.isArray(value)) return value.length > 0 && value.every(isPlainObject) ? value : undefined;
  return isPlainObject(value) ? [value] : undefined;
}

/** The data set with Specific Character Set as the file declares it (the parsed copy names the text's decoded form). */
export function withFileCharset(dataSet: DataSet | undefined, fileCharset: string | undefined): DataSet | undefined {
  if (!dataSet || fileCharset === undefined || !('SpecificCharacterSet' in dataSet)) return dataSet;
  return { ...dataSet, SpecificCharacterSet: fileCharset };
}

/** The rows of a data set, file meta information and internal keys left out. */
export function tagRows(dataSet: DataSet | undefined, read: StringReader, tagOf: TagOf, depth = 0): TagRow[] {
  if (!dataSet) return [];
  const rows: TagRow[] = [];
  for (const [keyword, value] of Object.entries(dataSet)) {
    if (keyword === '_vrMap' || keyword === '_meta') continue;
    const tag = tagText(keyword, tagOf);
    const items = sequenceItems(value);
    if (items) {
      rows.push({ depth, tag, name: keyword, value: `${items.length} item` });
      if (depth < openBelowDepth) {
        items.forEach((item, i) => {
          rows.push({ depth: depth + 1, tag: '', name: `— item ${i + 1}`, value: '' });
          rows.push(...tagRows(item, read, tagOf, depth + 2));
        });
      }
      continue;
    }
    rows.push({ depth, tag, name: keyword, value: valueText(value, read) });
  }
  return rows;
}

/** What a masked value shows. */
export { maskText };

const normalise = (text: string) => text.toLowerCase().replace(/[\s^]+/g, ' ').trim();

/** Masks rows that name the patient or institution, or whose value contains them. */
export function maskRows(rows: TagRow[], dataSet: DataSet | undefined, read: StringReader): TagRow[] {
  if (!dataSet) return rows;
  const name = normalise(read(dataSet.PatientName));
  const id = read(dataSet.PatientID).trim().replace(/^0+/, '');
  const institution = normalise(read(dataSet.InstitutionName));
  const reveals = (row: TagRow) => {
    if (maskedTags.has(row.name)) return true;
    const value = normalise(row.value);
    return (
      (institution.length >= 3 && value.includes(institution)) ||
      (name.length >= 3 && value.includes(name)) ||
      (id.length >= 4 && row.value.includes(id))
    );
  };
  return rows.map((row) => (row.value !== '' && reveals(row) ? { ...row, value: maskText } : row));
}

/** The rows whose keyword, tag or value contains the filter text. */
export function filterRows(rows: TagRow[], filter: string): TagRow[] {
  const wanted = filter.trim().toLowerCase();
  if (wanted === '') return rows;
  return rows.filter((r) => r.name.toLowerCase().includes(wanted) || r.tag.toLowerCase().includes(wanted) || r.value.toLowerCase().includes(wanted));
}
