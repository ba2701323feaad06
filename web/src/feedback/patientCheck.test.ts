import { describe, expect, it } from 'vitest';
import { birthDateForms, checkPatientText, digitRuns, nameWords, type PatientRecord } from './patientCheck';

const patient = (p: Partial<PatientRecord>): PatientRecord => ({ patientName: '', patientId: '', patientBirthDate: '', ...p });

describe('checkPatientText', () => {
  it.each([
    ['HN with Thai digits', patient({ patientId: '0001234' }), 'คนไข้ HN ๑๒๓๔ ภาพไม่ขึ้น', { what: 'HN' }],
    ['spaced HN', patient({ patientId: '0001234' }), 'HN 1 2 3 4 เปิดไม่ได้', { what: 'HN' }],
    ['HN with its leading zeros', patient({ patientId: '1234567' }), 'ดู 0001234567 แล้ว', { what: 'HN' }],
    ['HN inside a longer number', patient({ patientId: '1234' }), 'เบอร์ 912345', null],
    ['short HN never searched', patient({ patientId: '123' }), 'เลข 123', null],
    ['letters in an HN', patient({ patientId: 'AB-1234' }), 'รหัส ab1234 ค้าง', { what: 'HN' }],
    ['birth date, Buddhist era with slashes', patient({ patientBirthDate: '19850307' }), 'เกิด 7/3/2528', { what: 'วันเกิด' }],
    ['birth date, Gregorian with hyphens', patient({ patientBirthDate: '19850307' }), 'born 07-03-1985', { what: 'วันเกิด' }],
    ['birth date, year first with dots', patient({ patientBirthDate: '19850307' }), '2528.03.07', { what: 'วันเกิด' }],
    ['birth date without separators', patient({ patientBirthDate: '19850307' }), 'dob 07031985', { what: 'วันเกิด' }],
    ['the year alone', patient({ patientBirthDate: '19850307' }), 'ปี 1985', null],
    ['Thai name inside other text', patient({ patientName: 'นางสาว สมใจ ใจดี' }), 'ขอบคุณสมใจ', { what: 'ชื่อ', word: 'สมใจ' }],
    ['Thai title joined to the name', patient({ patientName: 'นายสมชาย^รักดี' }), 'คุณสมชาย', { what: 'ชื่อ', word: 'สมชาย' }],
    ['Latin name after a title', patient({ patientName: 'JOHN^DOE' }), 'asked dr john. about it', { what: 'ชื่อ', word: 'john' }],
    ['Latin name inside a longer word', patient({ patientName: 'JOHN^DOE' }), 'johnson said so', null],
    ['titles and short words are not names', patient({ patientName: 'MR^LI^JO' }), 'mr li jo', null],
  ])('%s', (_name, p, text, expected) => {
    expect(checkPatientText(text, [p])).toEqual(expected);
  });

  it('names the first patient with a match, checking HN, then birth date, then name', () => {
    const first = patient({ patientId: '55555', patientName: 'SOMSRI' });
    const second = patient({ patientId: '77777', patientBirthDate: '20000101' });
    expect(checkPatientText('somsri 77777', [first, second])).toEqual({ what: 'ชื่อ', word: 'somsri' });
    expect(checkPatientText('nothing here', [first, second])).toBeNull();
  });
});

describe('pieces of the check', () => {
  it('splits names into identifying words', () => {
    expect(nameWords('นางสาว สมใจ^ใจดี')).toEqual(['สมใจ', 'ใจดี']);
    expect(nameWords("O'BRIEN^MARY-ANN (BABY)")).toEqual(["o'brien", 'mary-ann', 'brien', 'mary', 'ann']);
  });

  it('writes a birth date every usual way', () => {
    const forms = birthDateForms('19850307');
    for (const f of ['7/3/2528', '07-03-1985', '2528.03.07', '1985 3 7', '07031985', '19850307']) expect(forms).toContain(f);
    expect(forms).not.toContain('731985');
    expect(birthDateForms('1985')).toEqual([]);
  });

  it('finds digit runs of five or more', () => {
    expect(digitRuns('โทร 081-234 5678 หรือ 1234 หรือ ๑๒๓๔๕')).toEqual(['081-234 5678', '12345']);
  });
});
