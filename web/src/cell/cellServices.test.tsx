// @vitest-environment jsdom
import { act } from 'react';
import { Enums } from '@cornerstonejs/core';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fire, mount, press } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { engine, fakeImaging } from '../testing/fakeEngine';
import type { FakeViewport } from '../testing/fakeEngine';

vi.mock('../imaging', () => fakeImaging);

const { ViewportCell } = await import('./ViewportCell');
const { resetViewerServices, setViewerServices } = await import('../viewport/viewerServices');

beforeAll(() => {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(private readonly callback: () => void) {}
      observe() {
        this.callback();
      }
      disconnect() {}
    },
  );
  vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => setTimeout(() => run(0), 0) as unknown as number);
  vi.stubGlobal('cancelAnimationFrame', (handle: number) => clearTimeout(handle));
});

const calls: string[] = [];
const log =
  (name: string) =>
  (...args: unknown[]) =>
    calls.push(`${name}${args.length > 1 ? ` ${JSON.stringify(args.slice(1))}` : ''}`);

let cursorTool = false;
let mounted: Mounted | undefined;

beforeEach(() => {
  engine.reset();
  calls.length = 0;
  cursorTool = false;
  setViewerServices({
    cancelDrawing: log('cancelDrawing'),
    clearSelection: () => calls.push('clearSelection'),
    clearBleed: log('clearBleed'),
    refreshCalibration: log('refreshCalibration'),
    rememberIndex: log('rememberIndex'),
    bumpToView: (id: string) => calls.push(`bumpToView ${id}`),
    sendScroll: log('sendScroll'),
    sendVoi: log('sendVoi'),
    sendCamera: log('sendCamera'),
    setActiveSyncViewport: log('setActiveSyncViewport'),
    isCursorTool: () => cursorTool,
    placeCursor: (_v, point, fresh) => calls.push(`placeCursor ${JSON.stringify(point)} ${fresh}`),
    cornerTextOf: (_v, ww, wl) => {
      calls.push(`cornerTextOf ${ww} ${wl}`);
      return undefined;
    },
  });
});
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  resetViewerServices();
});

const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 5)));

const series = { key: 's', number: 1, description: '', modality: 'CT', thickness: 1, imageIds: ['pacs:1', 'pacs:2', 'pacs:3'], start: 1 };

async function cell(): Promise<FakeViewport> {
  const noop = () => {};
  mounted = mount(
    <ViewportCell
      index={0}
      viewportId="cell-0-0"
      series={series}
      active
      multi={false}
      otherPatient={false}
      place="1 / 1"
      onActivate={noop}
      onViewport={noop}
      onImage={noop}
      onError={noop}
      onMenu={noop}
      onMaximize={noop}
      onWindow={noop}
      onDsa={noop}
      onCineFps={noop}
      onCineStop={noop}
    />,
  );
  await settle();
  return engine.viewports.get('cell-0-0')!;
}

describe('cell and the modules around it', () => {
  it('clears drawing, selection and bleed before loading, then follows the new image', async () => {
    await cell();
    expect(calls).toEqual([
      'cancelDrawing',
      'clearSelection',
      'clearBleed',
      'refreshCalibration',
      'rememberIndex',
      'cornerTextOf 400 40',
    ]);
    expect(engine.resizes).toBeGreaterThan(0);
  });

  it.each([
    [Enums.Events.PRE_STACK_NEW_IMAGE, { imageId: 'pacs:3', imageIdIndex: 2 }, ['bumpToView pacs:3']],
    [Enums.Events.STACK_VIEWPORT_SCROLL, { imageId: 'pacs:2', newImageIdIndex: 1, direction: 1 }, ['bumpToView pacs:2', 'sendScroll [1]']],
    [Enums.Events.VOI_MODIFIED, {}, ['cornerTextOf 400 40', 'sendVoi']],
    [Enums.Events.CAMERA_MODIFIED, {}, ['sendCamera', 'cornerTextOf 400 40']],
    [Enums.Events.IMAGE_RENDERED, {}, ['cornerTextOf 400 40']],
  ])('passes %s on', async (name, detail, expected) => {
    const viewport = await cell();
    calls.length = 0;
    fire(viewport.element, new CustomEvent(name, { detail }));
    await settle();
    expect(calls).toEqual(expected);
  });

  it('refreshes the corner text of a camera change once per frame, without a window when there is no VOI range', async () => {
    const viewport = await cell();
    viewport.voiRange = undefined;
    calls.length = 0;
    for (let i = 0; i < 5; i++) fire(viewport.element, new CustomEvent(Enums.Events.CAMERA_MODIFIED));
    await settle();
    expect(calls.filter((c) => c.startsWith('cornerTextOf'))).toEqual(['cornerTextOf undefined undefined']);
  });

  it('keeps the browser menu away', async () => {
    const viewport = await cell();
    expect(fire(viewport.element, new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))).toBe(false);
  });

  it('places the linked cursor at the press and follows the pointer until the release', async () => {
    const viewport = await cell();
    calls.length = 0;
    press(viewport.element, { button: 0, clientX: 5, clientY: 6 });
    expect(calls).toEqual(['setActiveSyncViewport']);
    cursorTool = true;
    calls.length = 0;
    press(viewport.element, { button: 0, clientX: 5, clientY: 6 });
    fire(window, new MouseEvent('mousemove', { clientX: 7, clientY: 8 }));
    fire(window, new MouseEvent('mousemove', { clientX: 9, clientY: 10 }));
    await settle();
    fire(window, new MouseEvent('mouseup', { button: 0 }));
    fire(window, new MouseEvent('mousemove', { clientX: 20, clientY: 20 }));
    await settle();
    expect(calls).toEqual(['setActiveSyncViewport', 'placeCursor [5,6] true', 'placeCursor [9,10] false']);
    calls.length = 0;
    press(viewport.element, { button: 0, ctrlKey: true, clientX: 1, clientY: 1 });
    expect(calls).toEqual(['setActiveSyncViewport']);
  });

  it('zooms by pinching from the zoom at the start of the gesture', async () => {
    const viewport = await cell();
    viewport.zoom = 2;
    const gesture = (type: string, scale?: number) => fire(viewport.element, Object.assign(new Event(type, { bubbles: true, cancelable: true }), { scale }));
    expect(gesture('gesturestart')).toBe(false);
    expect(gesture('gesturechange', 1.5)).toBe(false);
    expect(viewport.zoom).toBe(3);
    gesture('gesturechange', 100);
    expect(viewport.zoom).toBe(20);
  });
});
