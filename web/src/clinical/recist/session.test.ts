// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fakeLines } from '../../testing/fakeLines';
import type { LineLibrary } from './lines';
import { measureLine } from './lines';
import { RecistSession, otherPatientNote, storageFullNote } from './session';
import { recistKey } from './sheet';

function sessionOn(lines: LineLibrary, notes: string[], patient = 'P1', storage: () => Storage | undefined = () => localStorage) {
  const session = new RecistSession({
    patient,
    lines,
    storage,
    dateOf: (imageId) => (imageId === 'img:1' ? '20240110' : undefined),
    patientOf: (imageId) => (imageId.startsWith('other') ? 'P2' : 'P1'),
    note: (t) => notes.push(t),
  });
  return { session, stop: session.start() };
}

const stored = (patient = 'P1') => JSON.parse(localStorage.getItem(recistKey(patient)) ?? 'null');

describe('measureLine', () => {
  const lib = fakeLines();
  it.each([
    ['a length in mm', 'Length', { length: 12.34, unit: 'mm' }, false, { mm: 12.3 }],
    ['a length in cm', 'Length', { length: 1.234, unit: 'cm' }, false, { mm: 12.3 }],
    ['a projection-calibrated radiograph', 'Length', { length: 20.06, unit: 'mm Proj' }, false, { mm: 20.1 }],
    ['an ultrasound region', 'Length', { length: 2.5, unit: 'cm US Region' }, false, { mm: 25 }],
    ['a user calibration', 'Length', { length: 7, unit: 'mm User' }, false, { mm: 7 }],
    ['pixels', 'Length', { length: 40, unit: 'px' }, false, { message: 'ภาพนี้ไม่มีขนาด pixel (วัดเป็น px): ใช้กับ RECIST ไม่ได้' }],
    ['a node on an auto-size line takes the width', 'Bidirectional', { length: 30, width: 12.04, unit: 'mm' }, true, { mm: 12 }],
    ['a non-node on an auto-size line takes the length', 'Bidirectional', { length: 30, width: 12, unit: 'mm' }, false, { mm: 30 }],
    ['a line not yet measured', 'Length', { length: null, unit: null }, false, { message: 'ยังวัดไม่เสร็จ: ลองอีกครั้ง' }],
    ['a width that is not a number', 'Bidirectional', { length: 30, width: Number.NaN, unit: 'mm' }, true, { message: 'อ่านขนาดไม่ได้' }],
  ])('%s', (_n, tool, stats, node, expected) => {
    lib.draw('u', stats, { tool });
    expect(measureLine(lib.library, 'u', node)).toEqual(expected);
  });

  it('refuses a removed line', () => {
    expect(measureLine(lib.library, 'gone', false)).toEqual({ message: 'เส้นนี้ถูกลบไปแล้ว' });
  });
});

describe('RECIST session', () => {
  let lines: ReturnType<typeof fakeLines>;
  let notes: string[];
  const stops: (() => void)[] = [];
  beforeEach(() => {
    localStorage.clear();
    lines = fakeLines();
    notes = [];
  });
  afterEach(() => stops.splice(0).forEach((s) => s()));
  const open = (patient = 'P1') => {
    const { session, stop } = sessionOn(lines.library, notes, patient);
    stops.push(stop);
    return session;
  };

  it('takes the last drawn line, labels it and follows its moves and removal', () => {
    const s = open();
    lines.draw('a', { length: 21.04, unit: 'mm' });
    s.take(0, 'base');
    expect(s.sheet.lesions[0].base).toEqual({ mm: 21, date: '20240110', uid: 'a' });
    expect(lines.label('a')).toBe('T1');
    expect(notes.at(-1)).toBe('T1 baseline = 21.0 mm (การตรวจ 10/01/2024)');
    expect(stored().lesions[0].base.mm).toBe(21);

    lines.move('a', { length: 25, unit: 'mm' });
    expect(s.sheet.lesions[0].base).toEqual({ mm: 25, date: '20240110', uid: 'a' });
    expect(stored().lesions[0].base.mm).toBe(25);

    lines.remove('a');
    expect(s.sheet.lesions[0].base).toEqual({ mm: 25, date: '20240110' });
  });

  it('refuses a line already in another slot, naming the slot', () => {
    const s = open();
    lines.draw('a', { length: 20, unit: 'mm' });
    s.take(1, 'now');
    s.take(2, 'base');
    expect(notes.at(-1)).toBe('เส้นนี้เป็น T2 ครั้งนี้ อยู่แล้ว: วัดเส้นใหม่ หรือคลิกเลือกเส้นอื่นก่อนกด ⊕');
    expect(s.sheet.lesions[2].base).toBeUndefined();
  });

  it("refuses a line drawn on another patient's image", () => {
    const s = open();
    lines.draw('a', { length: 20, unit: 'mm' }, { imageId: 'other:1' });
    s.take(0, 'base');
    expect(notes).toEqual([otherPatientNote]);
    expect(s.sheet.lesions[0].base).toBeUndefined();
    expect(lines.label('a')).toBe('');
  });

  it('prefers the selected line, and asks for one when there is none', () => {
    const s = open();
    s.take(0, 'base');
    expect(notes.at(-1)).toBe('วัดรอยโรคด้วย Length (L) หรือ Auto size (Q) ก่อน หรือคลิกเลือกเส้นที่วัดไว้ แล้วกด ⊕');
    lines.draw('a', { length: 20, unit: 'mm' });
    lines.draw('b', { length: 30, unit: 'mm' });
    lines.select(['a']);
    s.take(0, 'base');
    expect(s.sheet.lesions[0].base?.uid).toBe('a');
  });

  it('switches a node taken from an auto-size line to its short axis, and releases labels it no longer uses', () => {
    const s = open();
    lines.draw('a', { length: 30, width: 16, unit: 'mm' }, { tool: 'Bidirectional' });
    s.take(0, 'base');
    expect(s.sheet.lesions[0].base?.mm).toBe(30);
    s.toggleNode(0);
    expect(s.sheet.lesions[0]).toMatchObject({ node: true, base: { mm: 16, uid: 'a' } });
    s.type(0, 'base', '17');
    expect(s.sheet.lesions[0].base).toEqual({ mm: 17 });
    expect(lines.label('a')).toBe('');
  });

  it.each([
    ['12,34', { mm: 12.3 }],
    [' 0 ', { mm: 0 }],
    ['999.96', { mm: 1000 }],
    ['1000', 'dropped'],
    ['-1', 'dropped'],
    ['abc', 'dropped'],
    ['', undefined],
  ])('typing "%s"', (text, expected) => {
    const s = open();
    s.type(0, 'base', '40');
    const taken = s.type(0, 'base', text);
    if (expected === 'dropped') {
      expect(taken).toBe(false);
      expect(s.sheet.lesions[0].base).toEqual({ mm: 40 });
    } else expect(s.sheet.lesions[0].base).toEqual(expected);
  });

  it('marks a current size too small or gone keeping its date, and measurable again keeping the size', () => {
    const s = open();
    s.put(0, 'now', { mm: 7, date: '20240410' });
    s.setNote(0, 'small');
    expect(s.sheet.lesions[0].now).toEqual({ mm: 5, date: '20240410', note: 'small' });
    s.setNote(0, 'gone');
    s.setNote(0, '');
    expect(s.sheet.lesions[0].now).toEqual({ mm: 0, date: '20240410' });
    s.setNote(1, '');
    expect(s.sheet.lesions[1].now).toBeUndefined();
  });

  it('keeps both windows\u2019 baselines: each change merges with what the other stored', () => {
    const a = open();
    const b = open();
    a.type(0, 'base', '20');
    b.type(1, 'base', '30');
    expect(stored().lesions.map((l: { base?: { mm: number } }) => l.base?.mm)).toEqual([20, 30, undefined, undefined, undefined]);
    // b's storage event reaches a (jsdom delivers none between two sessions of one page)
    window.dispatchEvent(new StorageEvent('storage', { key: recistKey('P1') }));
    expect(a.summary.baseSum).toBe(50);
  });

  it('keeps its own link when the other window changes another slot', () => {
    const a = open();
    const b = open();
    lines.draw('a', { length: 20, unit: 'mm' });
    a.take(0, 'base');
    b.type(1, 'base', '30');
    window.dispatchEvent(new StorageEvent('storage', { key: recistKey('P1') }));
    expect(a.sheet.lesions[0].base?.uid).toBe('a');
    lines.move('a', { length: 22, unit: 'mm' });
    expect(stored().lesions.map((l: { base?: { mm: number } }) => l.base?.mm).slice(0, 2)).toEqual([22, 30]);
  });

  it('notes a full storage once and keeps working on its own copy', () => {
    const full = { getItem: () => null, setItem: () => { throw new Error('quota'); }, removeItem() {} } as unknown as Storage;
    const { session, stop } = sessionOn(lines.library, notes, 'P1', () => full);
    stops.push(stop);
    session.type(0, 'base', '20');
    session.type(1, 'base', '30');
    expect(notes).toEqual([storageFullNote]);
    expect(session.summary.baseSum).toBe(50);
  });

  it('follow-up and clear all', () => {
    const s = open();
    lines.draw('a', { length: 20, unit: 'mm' });
    s.take(0, 'base');
    s.type(0, 'now', '10');
    s.followUp();
    expect(notes.at(-1)).toBe('เก็บผลรวม 10.0 mm ไว้เป็นครั้งก่อน (ใช้หา nadir) · baseline เดิมยังอยู่ · วัดครั้งใหม่ในแถว "ครั้งนี้"');
    expect(stored().history).toEqual([{ date: '', sum: 10 }]);
    s.clearAll();
    expect(localStorage.getItem(recistKey('P1'))).toBeNull();
    expect(lines.label('a')).toBe('');
  });
});
