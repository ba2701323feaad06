import { describe, expect, it } from 'vitest';
import { fixture } from '../testing/fixtures';
import { inflatedFile, parseDataSet } from './parse';

describe('inflating a deflated data set (DCMTK dcmconv +td)', () => {
  const file = fixture('syntax/deflated.dcm');
  const inflated = inflatedFile(file);

  it('inflates within the limit, for the image loader and for the header', () => {
    expect(inflated.length).toBeGreaterThan(file.length);
    expect(parseDataSet(file, true).uint16('x00280010')).toBe(32);
  });

  it.each([
    ['inflating past a limit', () => inflatedFile(file, 1000), 'the deflated data set is too large'],
    ['a stream cut short', () => inflatedFile(file.subarray(0, file.length - 40)), 'the deflated data set is damaged'],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});
