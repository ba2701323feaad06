import { describe, expect, it } from 'vitest';
import { fixture, fixtureFiles } from '../testing/fixtures';
import { admitDicomFile } from '../registry/admit';
import { imaging, setImagingLibrary } from '../registry/imaging';
import { seenUids } from '../testing/seenUids';
import { withUnLengthsDefined } from './declaredLengths';
import { deflatedExplicitLittleEndian, inflatedFile } from './parse';
import { quickHeader } from './quickHeader';

/** Whether every element, item and fragment of the file ends within it. */
const declaredLengthsFit = (bytes: Uint8Array) => withUnLengthsDefined(bytes) !== undefined;

// A little builder of element bytes (little endian).
const le16 = (n: number) => [n & 0xff, (n >> 8) & 0xff];
const le32 = (n: number) => [n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff];
const ascii = (s: string) => [...s].map((c) => c.charCodeAt(0));
const undefinedLength = 0xffffffff;

/** An explicit-VR element; long VRs carry a 4-byte length (the given one, else the value's). */
function el(group: number, element: number, vr: string, value: number[], length?: number): number[] {
  const long = ['OB', 'OW', 'SQ', 'UN', 'UT'].includes(vr);
  const n = length ?? value.length;
  const head = [...le16(group), ...le16(element), ...ascii(vr), ...(long ? [0, 0, ...le32(n)] : le16(n))];
  return [...head, ...value];
}
const implicitEl = (group: number, element: number, value: number[], length?: number) => [
  ...le16(group),
  ...le16(element),
  ...le32(length ?? value.length),
  ...value,
];
const item = (content: number[], length?: number) => [...le16(0xfffe), ...le16(0xe000), ...le32(length ?? content.length), ...content];
const itemEnd = [...le16(0xfffe), ...le16(0xe00d), ...le32(0)];
const sequenceEnd = [...le16(0xfffe), ...le16(0xe0dd), ...le32(0)];

function part10(syntax: string, dataSet: number[]): Uint8Array {
  const uid = syntax.length % 2 ? `${syntax}\0` : syntax;
  const meta = el(0x0002, 0x0010, 'UI', ascii(uid));
  return new Uint8Array([...new Array(128).fill(0), ...ascii('DICM'), ...meta, ...dataSet]);
}
const explicit = (dataSet: number[]) => part10('1.2.840.10008.1.2.1', dataSet);
const name = el(0x0010, 0x0010, 'PN', ascii('DOE^JOHN'));

describe('declaredLengthsFit', () => {
  it.each([
    ['plain elements', explicit([...name]), true],
    ['a sequence of undefined length with an undefined-length item', explicit([
      ...el(0x0008, 0x1115, 'SQ', [...item([...name, ...itemEnd], undefinedLength), ...sequenceEnd], undefinedLength),
      ...name,
    ]), true],
    ['a sequence of defined length', explicit([...el(0x0008, 0x1115, 'SQ', item(name))]), true],
    ['encapsulated pixel data', explicit([
      ...el(0x7fe0, 0x0010, 'OB', [...item([]), ...item([1, 2, 3, 4]), ...sequenceEnd], undefinedLength),
    ]), true],
    ['implicit little endian', part10('1.2.840.10008.1.2', implicitEl(0x0010, 0x0010, ascii('DOE^JOHN'))), true],
    ['an OB value of 4 GB in a small file', explicit([...name, ...el(0x0009, 0x1010, 'OB', [1, 2, 3, 4], 0xfffffff0)]), false],
    ['a short-VR length past the end', explicit([...el(0x0010, 0x0010, 'PN', ascii('DOE'), 0x2000)]), false],
    ['an item longer than its sequence', explicit([...el(0x0008, 0x1115, 'SQ', item(name, 0x7fffffff), 8 + name.length)]), false],
    ['a sequence that never ends', explicit([...el(0x0008, 0x1115, 'SQ', item(name), undefinedLength)]), false],
    ['a fragment past the end', explicit([...el(0x7fe0, 0x0010, 'OB', [...item([]), ...item([1, 2], 0x100000)], undefinedLength)]), false],
    ['an implicit length past the end', part10('1.2.840.10008.1.2', implicitEl(0x0010, 0x0010, ascii('DOE'), 0x40000000)), false],
    ['an implicit sequence whose item runs past it', part10('1.2.840.10008.1.2', implicitEl(0x0008, 0x1115, item(name, 0x1000))), false],
    ['a meta element past the end', new Uint8Array([...new Array(128).fill(0), ...ascii('DICM'), ...el(0x0002, 0x0010, 'UI', ascii('1.2'), 0x4000)]), false],
  ])('%s: %s', (_name, bytes, fits) => {
    expect(declaredLengthsFit(bytes)).toBe(fits);
  });

  it('passes every generated fixture', () => {
    const files = ['syntax', 'studies', 'reports', 'thai', 'pixels'].flatMap((folder) => fixtureFiles(folder));
    expect(files.length).toBeGreaterThan(20);
    for (const path of files.filter((p) => p.endsWith('.dcm'))) {
      const bytes = fixture(path);
      const whole = quickHeader(bytes)?.transferSyntax === deflatedExplicitLittleEndian ? inflatedFile(bytes) : bytes;
      expect(declaredLengthsFit(whole), path).toBe(true);
    }
  });
});

describe('admission of damaged files', () => {
  it('refuses an image whose declared lengths run past the end before the imaging library parses it', async () => {
    // A readable quick header, then a 4 GB overlay value in an 842-byte file.
    const dataSet = [
      ...el(0x0008, 0x0018, 'UI', ascii('1.2.3.4\0')),
      ...el(0x0028, 0x0010, 'US', le16(2)),
      ...el(0x0028, 0x0011, 'US', le16(2)),
      ...el(0x0028, 0x0100, 'US', le16(16)),
      ...el(0x6000, 0x3000, 'OW', new Array(600).fill(0), 0xfffffff0),
    ];
    const bytes = explicit(dataSet);
    expect(bytes.length).toBeLessThan(1000);
    const library = imaging();
    const parsed: string[] = [];
    const previous = setImagingLibrary({
      ...library,
      parseMetadata: (id, file) => {
        parsed.push(id);
        return library.parseMetadata(id, file);
      },
    });
    try {
      expect(await admitDicomFile({ name: 'crafted.dcm', data: bytes }, seenUids().isNew)).toBe('unreadable');
      expect(parsed).toEqual([]);
      // The same file with an honest length goes to the library.
      const honest = explicit([...dataSet.slice(0, -612), ...el(0x6000, 0x3000, 'OW', new Array(600).fill(0))]);
      await admitDicomFile({ name: 'honest.dcm', data: honest }, seenUids().isNew);
      expect(parsed).toHaveLength(1);
    } finally {
      setImagingLibrary(previous);
    }
  });

  it('gives a clear error for a damaged deflated data set, and calls it unreadable at admission', async () => {
    const good = fixture('syntax/deflated.dcm');
    const cut = good.slice(0, good.length - 64);
    // The first block of the stream gets the reserved block type.
    const streamStart = 144 + new DataView(good.buffer).getUint32(140, true);
    const garbled = good.slice();
    garbled[streamStart] = 0xff;
    for (const bytes of [cut, garbled]) {
      expect(() => inflatedFile(bytes)).toThrow('the deflated data set is damaged');
      expect(await admitDicomFile({ name: 'deflated.dcm', data: bytes }, seenUids().isNew)).toBe('unreadable');
    }
  });
});
