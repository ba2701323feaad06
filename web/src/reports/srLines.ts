// The lines of a structured report: its content tree, depth first.

import { formatDicomDate, formatDicomTime } from '../dicom/dicomText';
import type { DataSet } from '../dicom/parse';
import type { SrLine } from '../registry/records';
import { elementText, firstItem } from './elementText';

export const imageReferenceText = '(อ้างถึงภาพ)';

const tags = {
  valueType: 'x0040a040',
  conceptName: 'x0040a043',
  codeValue: 'x00080100',
  codeMeaning: 'x00080104',
  textValue: 'x0040a160',
  conceptCode: 'x0040a168',
  measuredValue: 'x0040a300',
  numericValue: 'x0040a30a',
  units: 'x004008ea',
  date: 'x0040a121',
  time: 'x0040a122',
  dateTime: 'x0040a120',
  personName: 'x0040a123',
  uid: 'x0040a124',
  content: 'x0040a730',
};

export function readSrLines(root: DataSet, charset: string): SrLine[] {
  const text = (dataSet: DataSet | undefined, tag: string) => (dataSet ? elementText(dataSet, tag, charset) : '');
  const meaningElseValue = (code: DataSet | undefined) => text(code, tags.codeMeaning) || text(code, tags.codeValue);

  const numeric = (item: DataSet): string => {
    const measured = firstItem(item, tags.measuredValue);
    if (!measured) return '';
    const unitCode = firstItem(measured, tags.units);
    let unit = text(unitCode, tags.codeValue) || text(unitCode, tags.codeMeaning);
    if (unit === '1' || /^\{.*\}$/.test(unit)) unit = '';
    return [text(measured, tags.numericValue), unit].filter((part) => part !== '').join(' ');
  };

  const valueOf = (item: DataSet, type: string): string => {
    switch (type) {
      case 'TEXT':
        return text(item, tags.textValue);
      case 'CODE':
        return meaningElseValue(firstItem(item, tags.conceptCode));
      case 'NUM':
        return numeric(item);
      case 'DATE':
        return formatDicomDate(text(item, tags.date));
      case 'TIME':
        return formatDicomTime(text(item, tags.time));
      case 'DATETIME': {
        const stamp = text(item, tags.dateTime);
        return `${formatDicomDate(stamp.slice(0, 8))} ${formatDicomTime(stamp.slice(8))}`.trim();
      }
      case 'PNAME':
        return text(item, tags.personName).replace(/\^+/g, ' ').trim();
      case 'UIDREF':
        return text(item, tags.uid);
      case 'IMAGE':
      case 'COMPOSITE':
      case 'WAVEFORM':
        return imageReferenceText;
      default:
        return '';
    }
  };

  const lines: SrLine[] = [];
  const walk = (item: DataSet, depth: number) => {
    const name = meaningElseValue(firstItem(item, tags.conceptName));
    const value = valueOf(item, text(item, tags.valueType));
    const made = name !== '' || value !== '';
    if (made) lines.push({ depth, name, value });
    for (const child of item.elements[tags.content]?.items ?? []) {
      if (child.dataSet) walk(child.dataSet, made ? depth + 1 : depth);
    }
  };
  walk(root, 0);
  return lines;
}
