import { describe, expect, it } from 'vitest';
import { fixture } from '../testing/fixtures';
import { readReport } from './readReport';
import { isVideoSyntax, reportMediaType } from './reportMediaType';

const pdfStart = [0x25, 0x50, 0x44, 0x46];

describe('readReport', () => {
  it('reads an encapsulated PDF with its dates, title and patient', () => {
    const report = readReport(fixture('studies/ct-2024/report.dcm'))!;
    expect(report).toMatchObject({
      kind: 'report',
      format: 'pdf',
      title: 'ผลอ่าน CT',
      date: '20240111',
      time: '093000',
      studyDate: '20240110',
      studyTime: '102000',
      patientName: 'นายสมชาย ใจดี',
      patientId: '0012345',
    });
    expect(Array.from(report.pdf.subarray(0, 4))).toEqual(pdfStart);
  });

  it('takes a PDF by its MIME type under another SOP class, and refuses bytes that are no PDF', () => {
    expect(readReport(fixture('reports/pdf-mime-only.dcm'))?.format).toBe('pdf');
    expect(readReport(fixture('reports/pdf-not-pdf.dcm'))).toBeUndefined();
  });

  it('reads the lines of a structured report', () => {
    const report = readReport(fixture('reports/sr.dcm'))!;
    expect(report.format).toBe('sr');
    expect(report.title).toBe('Report');
    expect(report.lines).toEqual([
      { depth: 0, name: 'Report', value: '' },
      { depth: 1, name: 'Findings', value: 'Normal liver' },
      { depth: 1, name: 'Size', value: '12.5 mm' },
      { depth: 1, name: 'Ratio', value: '0.8' },
      { depth: 1, name: 'Count', value: '3' },
      { depth: 1, name: 'Missing', value: '' },
      { depth: 1, name: 'Site', value: 'Liver' },
      { depth: 1, name: 'On', value: '31/01/2025' },
      { depth: 1, name: 'At', value: '09:30' },
      { depth: 1, name: 'Seen', value: '31/01/2025 09:30' },
      { depth: 1, name: 'By', value: 'DOE JOHN' },
      { depth: 1, name: 'Ref', value: '1.2.3.4' },
      { depth: 1, name: 'Key', value: '(อ้างถึงภาพ)' },
      { depth: 1, name: 'Nested', value: 'Inside' },
      { depth: 1, name: 'Section', value: '' },
      { depth: 2, name: '', value: 'Deeper' },
    ]);
  });

  it('gives nothing for a structured report without lines, and a report of its own study without a Study UID', () => {
    expect(readReport(fixture('reports/sr-empty.dcm'))).toBeUndefined();
    expect(readReport(fixture('syntax/explicit-le.dcm'))).toBeUndefined();
    expect(readReport(fixture('broken/truncated-copy.dcm'))).toBeUndefined();
  });

  it.each([
    ['reports/video-h264.dcm', 'video/mp4'],
    ['reports/video-h264-fragmentable.dcm', 'video/mp4'],
    ['reports/video-mpeg2.dcm', ''],
  ])('joins the fragments of %s', (path, type) => {
    const report = readReport(fixture(path))!;
    expect(report.format).toBe('video');
    expect(report.title).toBe('Endoscopy');
    expect(report.video!.type).toBe(type);
    const bytes = report.video!.bytes;
    expect(bytes).toHaveLength(44 + 46);
    expect(Array.from(bytes.subarray(0, 5))).toEqual([0, 0, 0, 1, 0x67]);
    expect(Array.from(bytes.subarray(44, 49))).toEqual([0, 0, 0, 1, 0x68]);
  });
});

describe('reportMediaType', () => {
  it.each([
    ['1.2.840.10008.1.2.4.100', ''],
    ['1.2.840.10008.1.2.4.101', ''],
    ['1.2.840.10008.1.2.4.100.1', ''],
    ['1.2.840.10008.1.2.4.102', 'video/mp4'],
    ['1.2.840.10008.1.2.4.102.1', 'video/mp4'],
    ['1.2.840.10008.1.2.4.106.1', 'video/mp4'],
    ['1.2.840.10008.1.2.4.107', ''],
    ['1.2.840.10008.1.2.4.108', ''],
    ['1.2.840.10008.1.2.4.107.1', undefined],
    ['1.2.840.10008.1.2.4.109', undefined],
    ['1.2.840.10008.1.2.4.90', undefined],
    ['1.2.840.10008.1.2.1', undefined],
    ['1.2.840.10008.1.2.4.102x', undefined],
    ['', undefined],
  ])('%s gives %j', (syntax, type) => {
    expect(reportMediaType(syntax)).toBe(type);
    expect(isVideoSyntax(syntax)).toBe(type !== undefined);
  });
});
