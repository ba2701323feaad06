// The rows of the tag browser: every element of an image's naturalised
// data set with its tag, keyword and value, sequences opened two levels
// deep, binary values as a size note, and patient data masked while names
// are hidden.

import type { StringReader } from '../dicom/dicomText';
import { maskText, maskedTags } from '../display/masks';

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

export function valueText(value: unknown, read: StringReader): string {
  if (isBinary(value)) return `<binary ${(value as ArrayBuffer | ArrayBufferView).byteLength} bytes>`;
  if (Array.isArray(value) && value.some(isBinary)) return `<binary, ${value.length} fragments>`;
  const text = read(value);
  return text.length > maxValueLength ? `${text.slice(0, maxValueLength)}…` : text;
}

type DataSet = Record<string, unknown>;

const isPlainObject = (v: unknown): v is DataSet =>
  !!v && typeof v === 'object' && !Array.isArray(v) && !isBinary(v) && !('Alphabetic' in (v as object));

function isSequence(value: unknown): value is DataSet[] {
  return Array.isArray(value) && value.length > 0 && value.every(isPlainObject);
}

/** The rows of a data set, file meta information and internal keys left out. */
export function tagRows(dataSet: DataSet | undefined, read: StringReader, tagOf: TagOf, depth = 0): TagRow[] {
  if (!dataSet) return [];
  const rows: TagRow[] = [];
  for (const [keyword, value] of Object.entries(dataSet)) {
    if (keyword === '_vrMap' || keyword === '_meta') continue;
    const tag = tagText(keyword, tagOf);
    if (isSequence(value)) {
      rows.push({ depth, tag, name: keyword, value: `${value.length} item` });
      if (depth < openBelowDepth) {
        value.forEach((item, i) => {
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
