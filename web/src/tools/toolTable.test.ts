import { describe, expect, it } from 'vitest';
import { toolKeyLabel, toolTable, toolTitle } from './toolTable';

const entry = (id: string) => toolTable.find((t) => t.id === id)!;

describe('tool titles and letters', () => {
  it.each([
    ['the table letter', 'length', {}, 'scroll', 'วัดระยะ (L)', 'L'],
    ['a letter the user gave', 'length', { length: 'k' }, 'scroll', 'วัดระยะ (K)', 'K'],
    ['a letter the user removed', 'length', { length: '' }, 'scroll', 'วัดระยะ', ''],
    ['the default tool without a letter', 'scroll', {}, 'scroll', entry('scroll').title, 'Esc'],
    ['another default tool with its letter', 'zoom', {}, 'zoom', 'ซูม (Z)', 'Z'],
  ])('%s', (_name, id, keys, left, title, label) => {
    const prefs = { keys, left: left as 'scroll' };
    expect(toolTitle(entry(id), prefs)).toBe(title);
    expect(toolKeyLabel(id, prefs)).toBe(label);
  });

  it('has 19 tools, five of them in the More menu', () => {
    expect(toolTable).toHaveLength(19);
    expect(toolTable.filter((t) => t.more).map((t) => t.id)).toEqual(['polygon', 'polyline', 'deviation', 'pencil', 'bleed']);
  });
});
