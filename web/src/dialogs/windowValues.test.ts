import { describe, expect, it } from 'vitest';
import { formatWindowValue, parseWindowValue, physicalKeyChar, validWindow } from './windowValues';

describe('parseWindowValue', () => {
  it.each([
    ['1,500', 1500],
    ['1,5', 1.5],
    ['-1,000.5', -1000.5],
    ['0,500', 0.5],
    ['12,345,678', 12345678],
    ['  40 ', 40],
    ['-600', -600],
    ['3.25', 3.25],
    ['1.2.3', Number.NaN],
    ['', Number.NaN],
    ['1,50,0', Number.NaN],
    ['1e3', Number.NaN],
    ['+5', Number.NaN],
    ['.5', Number.NaN],
    ['5.', Number.NaN],
    ['--5', Number.NaN],
    ['๔๐', Number.NaN],
  ])('reads %j as %d', (text, value) => {
    expect(parseWindowValue(text)).toBe(value);
  });
});

describe('formatWindowValue', () => {
  it.each([
    [12.3456, '12.35'],
    [35.456, '35'],
    [1234.6, '1235'],
    [19.999, '20'],
    [-0.5, '-0.5'],
    [20, '20'],
    [-19.994, '-19.99'],
    [-600.4, '-600'],
    [1.1, '1.1'],
    [-0.001, '0'],
  ])('shows %d as %j', (value, text) => {
    expect(formatWindowValue(value)).toBe(text);
  });
});

describe('physicalKeyChar', () => {
  it.each([
    ['Digit0', '0'],
    ['Digit9', '9'],
    ['Numpad3', '3'],
    ['Minus', '-'],
    ['NumpadSubtract', '-'],
    ['NumpadDecimal', '.'],
    ['Period', undefined],
    ['KeyA', undefined],
    ['Digit10', undefined],
    ['NumpadAdd', undefined],
  ])('%s gives %j', (code, char) => {
    expect(physicalKeyChar(code)).toBe(char);
  });
});

describe('window validity', () => {
  it.each([
    [0, 40, false],
    [-10, 40, false],
    [200000, 40, true],
    [200001, 40, false],
    [400, -100000, true],
    [400, 100000.5, false],
    [Number.NaN, 40, false],
    [400, Number.NaN, false],
    [0.5, 0, true],
  ])('width %d and level %d valid: %s', (width, level, valid) => {
    expect(validWindow(width, level)).toBe(valid);
  });
});
