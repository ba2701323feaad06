// @vitest-environment jsdom
// What one press of Escape does in the window: outside MPR it picks the
// default tool; in MPR it ends a measurement being drawn in a plane, else
// closes MPR, and never also picks the default tool; while a busy overlay
// covers the window (the 3D movie), nothing.
import { act, useSyncExternalStore } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeWindow } from '../testing/appHarness';
import { mount } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { makeSeries, makeStudy } from '../testing/studies';
import type { AppCtx } from './flows/context';

/** The planes of the MPR view, and which of them has a measurement being drawn. */
const planes: { element: { drawing: boolean } }[] = [];
vi.mock('../mpr/planes', async (original) => ({ ...(await original<typeof import('../mpr/planes')>()), mprViewports: () => planes }));
vi.mock('../tools/drawing', async (original) => ({
  ...(await original<typeof import('../tools/drawing')>()),
  cancelDrawing: (plane: { element: { drawing: boolean } }) => {
    if (!plane.element.drawing) return undefined;
    plane.element.drawing = false;
    return 'uid-1';
  },
}));

const { installExportAndMpr } = await import('../export/installExport');
const { useKeyboard } = await import('./useKeyboard');
const { useMprWiring } = await import('../mpr/appMpr');

const { BusyOverlay } = await import('../progress/BusyOverlay');

function Keys({ ctx, busy = false }: { ctx: AppCtx; busy?: boolean }) {
  const s = useSyncExternalStore(ctx.store.subscribe, ctx.store.snapshot);
  useKeyboard(ctx, s);
  useMprWiring(ctx, s);
  return busy ? <BusyOverlay label="กำลังสร้างวิดีโอ" done={3} total={90} onCancel={() => {}} /> : null;
}

let mounted: Mounted | undefined;
let uninstall: (() => void) | undefined;
afterEach(() => {
  mounted?.unmount();
  uninstall?.();
  planes.length = 0;
});

function windowWithCt(tool: string) {
  const ct = makeSeries('HEAD', { key: 'ct', modality: 'CT', images: 6 });
  const w = makeWindow({ layout: [1, 1] });
  w.store.set({ studies: [makeStudy('s1', '20240101', [ct])], cells: [ct], tool });
  uninstall = installExportAndMpr();
  mounted = mount(<Keys ctx={w.ctx} />);
  return w;
}

const escape = () =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Escape', key: 'Escape', bubbles: true, cancelable: true }));
  });

describe('Escape', () => {
  it('outside MPR picks the default tool', () => {
    const w = windowWithCt('pan');
    escape();
    expect(w.state().tool).toBe('scroll');
    expect(w.sent).toContainEqual({ type: 'tool', id: 'scroll' });
  });

  it('in MPR ends a drawing in a plane first, then closes MPR, with the tool from before and no tool change sent', () => {
    // MPR opened over Length; the W/L tool picked in it.
    const w = windowWithCt('wl');
    const series = w.state().cells[0]!;
    w.store.held.toolBeforeMpr = 'length';
    act(() => w.store.set({ mpr: { series }, crosshair: false }));
    planes.push({ element: { drawing: false } }, { element: { drawing: true } });
    const counted = w.counted.length;

    escape();
    expect(planes.map((p) => p.element.drawing)).toEqual([false, false]);
    expect([w.state().mpr !== null, w.state().tool]).toEqual([true, 'wl']);

    escape();
    expect([w.state().mpr, w.state().tool]).toEqual([null, 'length']);
    expect(w.sent.filter((m) => m.type === 'tool')).toEqual([]);
    expect(w.counted.slice(counted)).toEqual([]);
  });

  it('does nothing while a busy overlay covers the window, and acts again once it is gone', () => {
    const w = windowWithCt('wl');
    const series = w.state().cells[0]!;
    act(() => w.store.set({ mpr: { series }, crosshair: false }));
    mounted!.render(<Keys ctx={w.ctx} busy />);
    escape();
    expect([w.state().mpr !== null, w.state().tool]).toEqual([true, 'wl']);
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyL', key: 'l', bubbles: true }));
    expect(w.state().tool).toBe('wl');
    mounted!.render(<Keys ctx={w.ctx} />);
    escape();
    expect(w.state().mpr).toBeNull();
  });
});
