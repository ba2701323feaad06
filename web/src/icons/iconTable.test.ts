import { describe, expect, it } from 'vitest';
import { iconTable, toolIcon } from './iconTable';

const names = [
  'open-folder', 'open-files', 'scroll', 'wl', 'pan', 'zoom', 'loupe', 'length', 'angle', 'cobb', 'ctr', 'roi', 'probe',
  'arrow', 'invert', 'rotate', 'flip', 'presets', 'reset', 'calibrate', 'delete', 'clear', 'close-all', 'layout-1',
  'layout-1x2', 'layout-2x1', 'layout-1x3', 'layout-2x2', 'layout-more', 'sync-scroll', 'sync-wl', 'tags', 'pacs', 'report',
  'play', 'pause', 'export', 'ref-lines', 'ref-cursor', 'mpr', 'patient', 'patient-hidden', 'sidebar', 'window-new',
  'window-2', 'polygon', 'polyline', 'deviation', 'pencil', 'more', 'autosize', 'settings', 'bleed', 'feedback',
];

describe('icons', () => {
  it('has the 54 names, each one 24 × 24 stroke image in the text colour', () => {
    expect(names).toHaveLength(54);
    expect(Object.keys(iconTable).sort()).toEqual([...names].sort());
    for (const markup of Object.values(iconTable)) {
      expect(markup).toMatch(/^<svg [^>]*viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round">/);
    }
  });

  it.each([
    ['roi', '3 3'],
    ['flip', '2 2'],
    ['ref-lines', '2.5 2.5'],
    ['autosize', '2.2 2.6'],
  ])('%s is dashed %s', (name, dashes) => {
    expect(iconTable[name]).toContain(`stroke-dasharray="${dashes}"`);
  });

  it('fills a small part only where the table says', () => {
    const withFill = Object.keys(iconTable).filter((n) => iconTable[n].includes('fill="currentColor"'));
    expect(withFill.sort()).toEqual(['invert', 'presets', 'probe', 'roi', 'sync-wl', 'wl']);
  });

  it.each([
    ['magnify', 'loupe'],
    ['cursor', 'ref-cursor'],
    ['length', 'length'],
  ])('tool %s shows %s', (tool, icon) => {
    expect(toolIcon(tool)).toBe(icon);
  });
});
