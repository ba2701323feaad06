import { describe, expect, it } from 'vitest';
import { assignKey } from './keyAssign';

describe('assignKey', () => {
  it.each([
    ['a letter moves from another tool', 'length', { key: 'ก', code: 'KeyG' }, {}, { length: 'g', polygon: '' }, 'G ย้ายมาจาก Polygon (Polygon ไม่มีปุ่มลัดแล้ว)'],
    ['a free letter', 'length', { key: 'k', code: 'KeyK' }, {}, { length: 'k' }, ''],
    ['the Thai layout gives the physical letter', 'zoom', { key: 'ฟ', code: 'KeyA' }, {}, { zoom: 'a', angle: '' }, 'A ย้ายมาจาก Angle (Angle ไม่มีปุ่มลัดแล้ว)'],
    ['Delete removes the letter', 'length', { key: 'Delete', code: 'Delete' }, {}, { length: '' }, 'Length: ไม่มีปุ่มลัด'],
    ['Backspace removes the letter', 'wl', { key: 'Backspace', code: 'Backspace' }, { wl: 'k' }, { wl: '' }, 'W/L: ไม่มีปุ่มลัด'],
    ['a digit is refused', 'length', { key: '1', code: 'Digit1' }, {}, null, 'ใช้ได้เฉพาะตัวอักษร A–Z'],
    ['a reserved letter is refused', 'length', { key: 'h', code: 'KeyH' }, {}, null, 'H ใช้ไม่ได้: เป็นปุ่มซ่อนชื่อ'],
    ['S is the top bar', 'length', { key: 's', code: 'KeyS' }, {}, null, 'S ใช้ไม่ได้: เป็นปุ่มแถบบน'],
    ['a letter freed by the user is free', 'length', { key: 'g', code: 'KeyG' }, { polygon: '' }, { polygon: '', length: 'g' }, ''],
  ])('%s', (_name, tool, event, keys, stored, message) => {
    expect(assignKey(tool, event, { keys })).toEqual({ keys: stored, message });
  });
});
