// Recognises report objects (encapsulated PDF, structured report, video)
// and makes their records.

import { parseDataSet, pixelDataTag } from '../dicom/parse';
import type { DataSet } from '../dicom/parse';
import { madeUpStudyPrefix } from '../registry/records';
import type { ReportRecord, SrLine } from '../registry/records';
import { elementBytes, elementText } from './elementText';
import { reportMediaType } from './reportMediaType';
import { readSrLines } from './srLines';

const pdfSopClass = '1.2.840.10008.5.1.4.1.1.104.1';
const srSopClassPrefix = '1.2.840.10008.5.1.4.1.1.88.';

type Content =
  | { format: 'pdf'; pdf: Uint8Array }
  | { format: 'sr'; lines: SrLine[] }
  | { format: 'video'; video: { bytes: Uint8Array; type: string } };

function startsWithPdf(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && bytes[0] === 0x25 && bytes[1] === 0x50 && bytes[2] === 0x44 && bytes[3] === 0x46;
}

function videoFragments(dataSet: DataSet): Uint8Array | undefined {
  const element = dataSet.elements[pixelDataTag];
  const fragments = element?.encapsulatedPixelData ? element.fragments ?? [] : [];
  if (fragments.length === 0) return undefined;
  const total = fragments.reduce((n, f) => n + f.length, 0);
  const joined = new Uint8Array(total);
  let at = 0;
  for (const fragment of fragments) {
    joined.set(dataSet.byteArray.subarray(fragment.position, fragment.position + fragment.length), at);
    at += fragment.length;
  }
  return joined;
}

function contentOf(dataSet: DataSet, text: (tag: string) => string, charset: string): Content | undefined {
  const sopClass = text('x00080016');
  if (dataSet.elements.x00420011 && (sopClass === pdfSopClass || text('x00420012') === 'application/pdf')) {
    const pdf = elementBytes(dataSet, 'x00420011');
    if (startsWithPdf(pdf)) return { format: 'pdf', pdf: pdf.slice() };
  }
  if (sopClass.startsWith(srSopClassPrefix)) {
    const lines = readSrLines(dataSet, charset);
    if (lines.length > 0) return { format: 'sr', lines };
  }
  const type = reportMediaType(text('x00020010'));
  if (type !== undefined) {
    const bytes = videoFragments(dataSet);
    if (bytes) return { format: 'video', video: { bytes, type } };
  }
  return undefined;
}

function titleOf(content: Content, text: (tag: string) => string): string {
  const series = text('x0008103e');
  switch (content.format) {
    case 'pdf':
      return text('x00420010') || series;
    case 'sr':
      return content.lines[0]?.name || series || 'Structured report';
    case 'video':
      return series || 'Video';
  }
}

/** The report record of a PDF, SR or video object, or undefined. */
export function readReport(bytes: Uint8Array): ReportRecord | undefined {
  try {
    const dataSet = parseDataSet(bytes);
    const charset = dataSet.string('x00080005') ?? '';
    const text = (tag: string) => elementText(dataSet, tag, charset);
    const content = contentOf(dataSet, text, charset);
    if (!content) return undefined;
    const sopUID = text('x00080018');
    const studyDate = text('x00080020');
    return {
      kind: 'report',
      format: content.format,
      pdf: content.format === 'pdf' ? content.pdf : new Uint8Array(0),
      lines: content.format === 'sr' ? content.lines : undefined,
      video: content.format === 'video' ? content.video : undefined,
      title: titleOf(content, text),
      sopUID,
      studyUID: text('x0020000d') || `${madeUpStudyPrefix}${sopUID}`,
      date: text('x00080023') || text('x00080021') || studyDate,
      time: text('x00080033') || text('x00080031'),
      studyDate,
      studyTime: text('x00080030'),
      studyDescription: text('x00081030'),
      patientName: text('x00100010').replace(/\^+/g, ' ').trim(),
      patientId: text('x00100020'),
      patientSex: text('x00100040'),
      patientAge: text('x00101010'),
    };
  } catch {
    return undefined;
  }
}
