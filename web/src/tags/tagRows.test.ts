import { describe, expect, it } from 'vitest';
import dcmjs from 'dcmjs';
import { dicomStringReader, setImageCharset, valueText as readValue } from '../dicom/dicomText';
import { filterRows, maskRows, tagRows, maskText, withFileCharset, type TagOf } from './tagRows';

const tagOf: TagOf = (keyword) => dcmjs.data.DicomMetaDictionary.nameMap[keyword]?.tag;
const read = (v: unknown) => readValue(v, false);

/** A sequence of one item as the metadata parser gives it: the item itself, answering as a one-element list. */
function oneItem(item: Record<string, unknown>): Record<string, unknown> {
  Object.defineProperty(item, 'length', { value: 1 });
  Object.defineProperty(item, 0, { value: item });
  return item;
}

const dataSet = {
  _meta: { TransferSyntaxUID: { Value: ['1.2.840.10008.1.2.1'] } },
  _vrMap: { PixelData: 'OW' },
  PatientName: { Alphabetic: 'SOMCHAI^JAIDEE' },
  PatientID: '0001234',
  InstitutionName: 'Siriraj Hospital',
  StudyComments: 'follow-up for somchai^jaidee',
  ImageComments: 'seen at SIRIRAJ   HOSPITAL',
  AdditionalPatientHistory: 'ref 1234 x',
  RequestedProcedureDescription: 'bed 123',
  PixelSpacing: [0.5, 0.5],
  SliceThickness: 5,
  '00291010': 'private',
  ReferencedImageSequence: [
    { ReferencedSOPInstanceUID: '1.2.3', PurposeOfReferenceCodeSequence: oneItem({ CodeValue: 'A', ConceptCodeSequence: [{ CodeValue: 'deep' }] }) },
    { ReferencedSOPInstanceUID: '1.2.4' },
  ],
  PixelData: [new ArrayBuffer(524288)],
};

describe('tagRows', () => {
  const rows = tagRows(dataSet, read, tagOf);
  const row = (name: string) => rows.find((r) => r.name === name);

  it('lists elements with tag, keyword and value, and leaves out the file meta information', () => {
    expect(row('PixelSpacing')).toEqual({ depth: 0, tag: '(0028,0030)', name: 'PixelSpacing', value: '0.5\\0.5' });
    expect(row('PatientName')?.value).toBe('SOMCHAI JAIDEE');
    expect(row('00291010')?.tag).toBe('(0029,1010)');
    expect(rows.some((r) => r.name === '_meta' || r.name === '_vrMap' || r.name === 'TransferSyntaxUID')).toBe(false);
  });

  it.each([
    [new ArrayBuffer(524288), '<binary 524288 bytes>'],
    [new Uint16Array(4), '<binary 8 bytes>'],
    [[new ArrayBuffer(3), new ArrayBuffer(5), new ArrayBuffer(8)], '<binary, 3 fragments>'],
    // Pixel Data as the metadata parser gives it: frames, each a list of fragments.
    [[[new ArrayBuffer(524288)]], '<binary 524288 bytes>'],
    [[[new ArrayBuffer(1024)], [new ArrayBuffer(1024)], [new ArrayBuffer(1024)]], '<binary, 3 fragments>'],
    [{ Ideographic: '山田^太郎' }, '山田 太郎'],
    ['x'.repeat(301), `${'x'.repeat(300)}…`],
    ['x'.repeat(300), 'x'.repeat(300)],
  ])('shows a value %# as %j', (value, text) => {
    expect(tagRows({ Value: value }, read, tagOf)[0].value).toBe(text);
  });

  it('opens sequences two levels deep, one-item ones too, and shows only the count of a third', () => {
    const start = rows.findIndex((r) => r.name === 'ReferencedImageSequence');
    expect(rows.slice(start, start + 8)).toEqual([
      { depth: 0, tag: '(0008,1140)', name: 'ReferencedImageSequence', value: '2 item' },
      { depth: 1, tag: '', name: '— item 1', value: '' },
      { depth: 2, tag: '(0008,1155)', name: 'ReferencedSOPInstanceUID', value: '1.2.3' },
      { depth: 2, tag: '(0040,A170)', name: 'PurposeOfReferenceCodeSequence', value: '1 item' },
      { depth: 3, tag: '', name: '— item 1', value: '' },
      { depth: 4, tag: '(0008,0100)', name: 'CodeValue', value: 'A' },
      { depth: 4, tag: '(0040,A168)', name: 'ConceptCodeSequence', value: '1 item' },
      { depth: 1, tag: '', name: '— item 2', value: '' },
    ]);
  });

  it("shows the file's own Specific Character Set, not the parsed copy's", () => {
    const parsed = { SpecificCharacterSet: ['ISO_IR 192'], PatientID: '1' };
    expect(tagRows(withFileCharset(parsed, 'ISO_IR 166'), read, tagOf)[0].value).toBe('ISO_IR 166');
    expect(tagRows(withFileCharset(parsed, '\\ISO 2022 IR 149'), read, tagOf)[0].value).toBe('\\ISO 2022 IR 149');
    expect(withFileCharset({ PatientID: '1' }, '')).toEqual({ PatientID: '1' });
    expect(withFileCharset(parsed, undefined)).toBe(parsed);
  });

  it('filters by keyword, tag or value, keeping depths', () => {
    expect(filterRows(rows, ' pixelspacing ').map((r) => r.name)).toEqual(['PixelSpacing']);
    expect(filterRows(rows, '0018').map((r) => r.tag)).toEqual(['(0018,0050)']);
    expect(filterRows(rows, '1.2.4')).toEqual([{ depth: 2, tag: '(0008,1155)', name: 'ReferencedSOPInstanceUID', value: '1.2.4' }]);
  });

  it('masks patient and institution data while names are hidden, also inside free text', () => {
    const masked = maskRows(rows, dataSet, read);
    const value = (name: string) => masked.find((r) => r.name === name)?.value;
    expect(value('PatientName')).toBe(maskText);
    expect(value('PatientID')).toBe(maskText);
    expect(value('InstitutionName')).toBe(maskText);
    expect(value('StudyComments')).toBe(maskText);
    expect(value('ImageComments')).toBe(maskText);
    expect(value('AdditionalPatientHistory')).toBe(maskText);
    expect(value('PixelSpacing')).toBe('0.5\\0.5');
    const shortId = maskRows(tagRows({ PatientID: '123', RequestedProcedureDescription: 'bed 123' }, read, tagOf), { PatientID: '123' }, read);
    expect(shortId.map((r) => r.value)).toEqual([maskText, 'bed 123']);
  });

  it('shows a Thai name stored as TIS-620 without a character set in Thai', () => {
    setImageCharset('thai-image', '');
    const tis620 = String.fromCharCode(0xca, 0xc1, 0xca, 0xb9, 0xd2, 0xc1);
    expect(tagRows({ PatientName: { Alphabetic: tis620 } }, dicomStringReader('thai-image'), tagOf)[0].value).toBe('สมสนาม');
  });
});
