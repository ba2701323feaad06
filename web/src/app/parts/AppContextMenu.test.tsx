// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeWindow } from '../../testing/appHarness';
import { click, mount } from '../../testing/mount';
import type { Mounted } from '../../testing/mount';
import { installFeatures, resetFeatures } from '../features';
import type { MeasurementFeature } from '../features';
import type { ShownState } from '../state/appState';
import { AppContextMenu, calibrationRemovedText } from './AppContextMenu';

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  resetFeatures();
});

function menuOf(patch: Partial<ShownState>) {
  const w = makeWindow();
  const viewport = { getImageIds: () => ['qmx:1'] };
  w.store.held.viewports.set(0, viewport);
  const removeCalibration = vi.fn();
  installFeatures({
    measurements: { hasUserCalibration: (id: string) => id === 'qmx:1', removeCalibration } as unknown as MeasurementFeature,
  });
  const s = { ...w.state(), menuAt: { x: 10, y: 10 }, cellImages: ['qmx:1'], ...patch };
  mounted?.unmount();
  mounted = mount(<AppContextMenu ctx={w.ctx} s={s} />);
  // the menu is a pop-up in the document's own layer
  const menu = document.querySelector<HTMLElement>('.context-menu')!;
  const labels = [...menu.querySelectorAll('button')].map((b) => b.textContent ?? '');
  return { w, labels, removeCalibration, viewport, menu };
}

describe('the window’s context menu', () => {
  it('offers calibration removal on a calibrated image and reports it', () => {
    const m = menuOf({});
    const remove = [...m.menu.querySelectorAll('button')].find((b) => b.textContent === 'Remove calibration')!;
    click(remove);
    expect(m.removeCalibration).toHaveBeenCalledWith(m.viewport);
    expect(m.w.state().statusText).toBe(calibrationRemovedText);
    expect(m.w.state().menuAt).toBeNull();
  });

  it.each([
    ['an image never calibrated', { cellImages: ['qmx:2'] }],
    ['the MPR view', { mpr: { series: {} } as ShownState['mpr'] }],
  ])('has no calibration removal on %s', (_name, patch) => {
    const { labels } = menuOf(patch);
    expect(labels.some((l) => l.startsWith('Invert'))).toBe(true);
    expect(labels).not.toContain('Remove calibration');
  });
});
