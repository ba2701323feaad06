import { describe, expect, it } from 'vitest';
import { makeSeries, makeStudy } from '../testing/studies';
import {
  groupPatients,
  normalisedName,
  otherPatientCells,
  patientCount,
  patientKey,
  sameHn,
  sameNameAndBirth,
  samePatient,
} from './patientIdentity';

const person = (patientId: string, patientBirthDate = '', patientName = '') => makeStudy(`s-${patientId}-${patientBirthDate}`, '20240101', [], { patientId, patientBirthDate, patientName });

describe('sameHn and patientKey', () => {
  it.each([
    ['000123', '123', true],
    ['0', '000', true],
    [' 123 ', '123', true],
    ['123', '1230', false],
    ['0', '', false],
    ['', '', true],
  ])('sameHn(%j, %j) is %s', (a, b, same) => {
    expect(sameHn(a, b)).toBe(same);
  });

  it('drops every leading zero of the patient ID and falls back to the name', () => {
    expect(patientKey({ patientId: '000', patientName: 'SOMCHAI' })).toBe('SOMCHAI');
    expect(patientKey({ patientId: '0012345', patientName: 'SOMCHAI' })).toBe('12345');
  });
});

describe('samePatient', () => {
  it.each([
    ['0012345', '19800101', '12345', '19800102', false],
    ['0012345', '19800101', '12345', '', true],
    ['0012345', '19800101', '12345', '198001', true],
    ['12345', '19800101', '12345', '19800101', true],
    ['12345', '', '12346', '', false],
  ])('%s born %s and %s born %s: %s', (idA, birthA, idB, birthB, same) => {
    expect(samePatient(person(idA, birthA), person(idB, birthB))).toBe(same);
  });

  it('compares names when neither study has a patient ID', () => {
    expect(samePatient(person('', '', 'A B'), person('000', '', 'A B'))).toBe(true);
    expect(samePatient(person('', '', 'A B'), person('', '', 'A C'))).toBe(false);
  });
});

describe('names', () => {
  it.each([
    ['นาย สมชาย ใจดี', 'ใจดี^สมชาย'],
    ['Mr. John Smith', 'SMITH^JOHN'],
    ['mrs smith,  jane', 'Jane Smith'],
    ['น.ส. สมหญิง ดีใจ', 'ดีใจ=สมหญิง'],
    ['เด็กหญิง ฟ้า ใส', 'ใส ฟ้า'],
  ])('normalisedName(%j) equals normalisedName(%j)', (a, b) => {
    expect(normalisedName(a)).toBe(normalisedName(b));
  });

  it('keeps what is not a title, sorted', () => {
    expect(normalisedName('MR  John^SMITH.')).toBe('JOHN SMITH');
    expect(normalisedName('นาย')).toBe('');
  });

  it.each([
    ['19800101', '19800101', 'JOHN SMITH', 'Smith^John', true],
    ['1980', '1980', 'JOHN SMITH', 'Smith^John', false],
    ['19800101', '19800102', 'JOHN SMITH', 'Smith^John', false],
    ['19800101', '19800101', 'MR', 'MR', false],
  ])('sameNameAndBirth born %s / %s, %s / %s: %s', (birthA, birthB, nameA, nameB, same) => {
    expect(sameNameAndBirth(person('1', birthA, nameA), person('2', birthB, nameB))).toBe(same);
  });
});

describe('grouping and counting patients', () => {
  it('joins studies linked through alsoSame, listed in input order', () => {
    const a = person('1');
    const b = person('2');
    const c = person('001');
    const groups = groupPatients([a, b, c], (x, y) => (x === b && y === c) || (x === c && y === b));
    expect(groups).toEqual([[a, b, c]]);
  });

  it('merges groups that a later study joins, into the first found group', () => {
    const a = person('1');
    const b = person('2');
    const d = person('3');
    const c = person('01');
    const joinCtoB = (x: typeof a, y: typeof a) => (x === b && y === c) || (x === c && y === b);
    expect(groupPatients([a, d, b, c], joinCtoB)).toEqual([[a, b, c], [d]]);
    expect(groupPatients([a, d, b])).toEqual([[a], [d], [b]]);
  });

  it('counts different patients', () => {
    expect(patientCount([person('1'), person('01'), person('2', '19800101'), person('2', '19900101'), person('2')])).toBe(3);
    expect(patientCount([person('2'), person('2', '19800101'), person('2', '19900101')])).toBe(1);
    expect(patientCount([])).toBe(0);
  });

  it('flags cells of another patient than the active cell', () => {
    const mine = makeSeries('A');
    const also = makeSeries('B');
    const theirs = makeSeries('C');
    const studies = [
      makeStudy('1', '20240101', [mine], { patientId: '1' }),
      makeStudy('2', '20230101', [also], { patientId: '01' }),
      makeStudy('3', '20240101', [theirs], { patientId: '2' }),
    ];
    const unknown = makeSeries('D');
    expect(otherPatientCells([mine, also, theirs, null, unknown], 0, studies)).toEqual([false, false, true, false, false]);
    expect(otherPatientCells([mine, theirs], 1, studies)).toEqual([true, false]);
  });
});
