import { describe, expect, it, vi } from 'vitest';
import { sameModalityVoi } from './synchronisers';

describe('the window synchroniser of one window', () => {
  const range = { lower: 0, upper: 110 };
  // A CT window of W 110 · L 55 changed in the first viewport.
  it.each([
    ['CT', 'CT', true],
    ['CT', 'XA', false],
    ['CT', 'CR', false],
    ['XA', 'XA', true],
    ['CT', '', false],
    ['', '', true],
  ])('copies a %j window onto a %j viewport: %s', (from, to, copied) => {
    const viewports = {
      a: { modality: from, setProperties: vi.fn(), render: vi.fn() },
      b: { modality: to, setProperties: vi.fn(), render: vi.fn() },
    };
    const copy = sameModalityVoi(
      (m) => viewports[m.viewportId as 'a' | 'b'],
      (v) => v.modality,
    );
    copy(undefined, { renderingEngineId: 'e', viewportId: 'a' }, { renderingEngineId: 'e', viewportId: 'b' }, { detail: { range } });
    expect(viewports.b.setProperties.mock.calls).toEqual(copied ? [[{ voiRange: range }]] : []);
    expect(viewports.b.render).toHaveBeenCalledTimes(copied ? 1 : 0);
    expect(viewports.a.setProperties).not.toHaveBeenCalled();
  });
});
