// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Series } from '../study/types';
import { fire, mount, press } from '../testing/mount';
import type { Mounted } from '../testing/mount';
import { engine, fakeImaging } from '../testing/fakeEngine';
import type { CornerData } from './cornerData';
import { Enums, eventTarget } from '@cornerstonejs/core';

vi.mock('../imaging', () => fakeImaging);
const scroll = vi.fn();
vi.mock('@cornerstonejs/core', async (original) => {
  const actual = await original<typeof import('@cornerstonejs/core')>();
  return { ...actual, utilities: { ...actual.utilities, scroll: (...args: unknown[]) => scroll(...args) } };
});

const { ViewportGrid } = await import('../grid/ViewportGrid');
const { layoutOf } = await import('../grid/layouts');
const { resetViewerServices, setViewerServices } = await import('../viewport/viewerServices');
type GridProps = import('../grid/ViewportGrid').ViewportGridProps;

beforeAll(() => {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
  vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => setTimeout(() => run(0), 0) as unknown as number);
  vi.stubGlobal('cancelAnimationFrame', (handle: number) => clearTimeout(handle));
});

const series = (key: string, n: number, start?: number): Series & { start?: number } => ({
  key,
  number: 1,
  description: key,
  modality: 'CT',
  thickness: 1,
  imageIds: Array.from({ length: n }, (_, i) => `${key}:${i}`),
  start,
});

const A = series('qmx', 5);
const B = series('pacs', 3, 1);

function callbacks() {
  return {
    onActivate: vi.fn(),
    onViewport: vi.fn(),
    onImage: vi.fn(),
    onError: vi.fn(),
    onMenu: vi.fn(),
    onMaximize: vi.fn(),
    onWindow: vi.fn(),
    onDsa: vi.fn(),
    onCineFps: vi.fn(),
    onCineStop: vi.fn(),
  };
}

let mounted: Mounted | undefined;
let props: GridProps & ReturnType<typeof callbacks>;

function grid(patch: Partial<GridProps> = {}) {
  props = { layout: layoutOf(2, 2), start: false, cells: [A, null, B, null], active: 0, generation: 3, ...callbacks(), ...patch } as typeof props;
  mounted = mount(<ViewportGrid {...props} />);
  return mounted.host;
}

function rerender(patch: Partial<GridProps>) {
  props = { ...props, ...patch } as typeof props;
  mounted!.render(<ViewportGrid {...props} />);
}

const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 5)));
const cells = () => [...mounted!.host.querySelectorAll('.cell')] as HTMLElement[];
const viewportOf = (cell: number) => engine.viewports.get(engine.enabled.find((id) => id.startsWith(`cell-${props.generation}-${cell}`))!)!;

beforeEach(() => {
  engine.reset();
  scroll.mockReset();
});
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  resetViewerServices();
});

describe('grid', () => {
  it('places one cell per entry with its viewport identifier, place and classes', async () => {
    const host = grid();
    await settle();
    const el = host.firstElementChild as HTMLElement;
    expect(el.className).toBe('grid multi');
    expect(el.style.gridTemplateRows).toBe('repeat(2, minmax(0, 1fr))');
    expect(el.style.gridTemplateColumns).toBe('repeat(2, minmax(0, 1fr))');
    expect(engine.enabled).toEqual(['cell-3-0', 'cell-3-1-empty', 'cell-3-2', 'cell-3-3-empty']);
    expect(cells().map((c) => [c.className, c.dataset.cell, c.style.gridArea])).toEqual([
      ['cell active', '0', '1 / 1'],
      ['cell', '1', '1 / 2'],
      ['cell', '2', '2 / 1'],
      ['cell', '3', '2 / 2'],
    ]);
    expect(cells().map((c) => c.querySelector('.cell-empty')?.textContent ?? null)).toEqual([
      null,
      'ลาก series จากแถบบนมาวางที่ช่องนี้',
      null,
      'ลาก series จากแถบบนมาวางที่ช่องนี้',
    ]);
    expect(engine.displayed).toEqual([
      { id: 'cell-3-0', imageIds: A.imageIds, start: 0 },
      { id: 'cell-3-2', imageIds: B.imageIds, start: 1 },
    ]);
    expect(props.onImage).toHaveBeenCalledWith(2, 'pacs:1');
  });

  it.each([
    ['a one-cell grid', { layout: layoutOf(1, 1), cells: [null] }, 'grid'],
    ['the start screen', { start: true, cells: [null, null, null, null] }, 'grid start'],
  ])('%s is not multi and shows no hint', async (_what, patch, classes) => {
    const host = grid(patch);
    await settle();
    expect((host.firstElementChild as HTMLElement).className).toBe(classes);
    expect(host.querySelector('.cell-empty')).toBeNull();
  });

  it('makes no viewport on the start screen, only gets the engine and its tools ready: the first series gets the one viewport', async () => {
    grid({ layout: layoutOf(1, 1), start: true, cells: [null] });
    await settle();
    expect([engine.started, engine.tools]).toEqual([true, true]);
    expect(engine.enabled).toEqual([]);
    expect(props.onViewport).not.toHaveBeenCalled();
    rerender({ start: false, cells: [A] });
    await settle();
    expect(engine.enabled).toEqual(['cell-3-0']);
    expect(engine.disabled).toEqual([]);
    expect(engine.displayed).toEqual([{ id: 'cell-3-0', imageIds: A.imageIds, start: 0 }]);
  });

  it('gives empty cells their viewports when the start screen ends without a series (a PACS list), and takes them back on it', async () => {
    const empty = ['cell-3-0-empty', 'cell-3-1-empty', 'cell-3-2-empty', 'cell-3-3-empty'];
    grid({ start: true, cells: [null, null, null, null] });
    await settle();
    expect(engine.enabled).toEqual([]);
    rerender({ start: false });
    await settle();
    expect(engine.enabled).toEqual(empty);
    expect(props.onViewport).toHaveBeenCalledTimes(4);
    rerender({ start: true });
    await settle();
    expect(engine.disabled).toEqual(empty);
    expect(props.onViewport).toHaveBeenLastCalledWith(3, undefined);
  });

  it('keeps a cell viewport for a new series, makes a new one for an empty cell filled, and new ones after close-all', async () => {
    grid();
    await settle();
    rerender({ cells: [B, A, B, null] });
    await settle();
    expect(engine.enabled).toEqual(['cell-3-0', 'cell-3-1-empty', 'cell-3-2', 'cell-3-3-empty', 'cell-3-1']);
    expect(engine.disabled).toEqual(['cell-3-1-empty']);
    expect(engine.displayed.slice(2).map((d) => d.id)).toEqual(['cell-3-0', 'cell-3-1']);
    expect(props.onViewport).toHaveBeenCalledWith(1, undefined);
    expect(props.onImage).toHaveBeenCalledWith(1, undefined);

    rerender({ generation: 4 });
    await settle();
    expect(engine.enabled.slice(5)).toEqual(['cell-4-0', 'cell-4-1', 'cell-4-2', 'cell-4-3-empty']);
    expect(engine.viewports.size).toBe(4);
  });

  it('updates a growing series in place and starts afresh for another series or another start image', async () => {
    const grown = { ...A, imageIds: ['qmx:new', ...A.imageIds, 'qmx:5'] };
    grid({ layout: layoutOf(1, 1), cells: [A] });
    await settle();
    act(() => viewportOf(0).showImage(2));
    rerender({ cells: [grown] });
    await settle();
    expect(engine.updated).toEqual([{ id: 'cell-3-0', imageIds: grown.imageIds }]);
    expect(engine.displayed).toHaveLength(1);
    await vi.waitFor(() => expect(props.onImage).toHaveBeenLastCalledWith(0, 'qmx:2'));
    expect(cells()[0].querySelector('.slice-bar')?.getAttribute('aria-valuemax')).toBe('7');

    rerender({ cells: [{ ...grown, start: 4 }] });
    await settle();
    rerender({ cells: [B] });
    await settle();
    expect(engine.displayed.slice(1)).toEqual([
      { id: 'cell-3-0', imageIds: grown.imageIds, start: 4 },
      { id: 'cell-3-0', imageIds: B.imageIds, start: 1 },
    ]);
    expect(engine.updated).toHaveLength(1);
  });

  it('tells the window of a new image at once, of a run of images at most every 100 ms, and always of the last', async () => {
    grid({ layout: layoutOf(1, 1), cells: [A] });
    await settle();
    await vi.waitFor(() => expect(props.onImage).toHaveBeenLastCalledWith(0, 'qmx:0'));
    await new Promise((resolve) => setTimeout(resolve, 120));
    props.onImage.mockClear();
    act(() => viewportOf(0).showImage(1));
    expect(props.onImage.mock.calls).toEqual([[0, 'qmx:1']]);
    for (const k of [2, 3, 4]) act(() => viewportOf(0).showImage(k));
    expect(props.onImage.mock.calls).toEqual([[0, 'qmx:1']]);
    await vi.waitFor(() => expect(props.onImage).toHaveBeenLastCalledWith(0, 'qmx:4'));
    expect(props.onImage.mock.calls).toEqual([
      [0, 'qmx:1'],
      [0, 'qmx:4'],
    ]);
    await settle();
    expect(cells()[0].querySelector('.slice-bar')?.getAttribute('aria-valuenow')).toBe('5');
  });

  it('starts a series whose start lies beyond its end at its last image', async () => {
    grid({ layout: layoutOf(1, 1), cells: [series('qmx', 4, 9)] });
    await settle();
    expect(engine.displayed).toEqual([{ id: 'cell-3-0', imageIds: ['qmx:0', 'qmx:1', 'qmx:2', 'qmx:3'], start: 3 }]);
  });

  const failureShown = () => mounted!.host.querySelector('.cell-failure')?.textContent ?? null;

  it('reports a series that cannot be loaded, and says why in the cell until another series is shown', async () => {
    grid({ layout: layoutOf(1, 1), cells: [series('bad', 2)] });
    await settle();
    expect(props.onError).toHaveBeenCalledWith('เปิดภาพไม่ได้: แสดงภาพนี้ไม่ได้ (decode failed)');
    expect(failureShown()).toBe('เปิดภาพไม่ได้: แสดงภาพนี้ไม่ได้ (decode failed)');
    rerender({ cells: [A] });
    await settle();
    expect(failureShown()).toBeNull();
  });

  it('says in the cell why the image it moves to cannot be loaded, not for another image of the stack', async () => {
    grid({ layout: layoutOf(1, 1), cells: [A] });
    await settle();
    const viewport = viewportOf(0);
    const failed = (imageId: string, error: unknown) =>
      act(() => void eventTarget.dispatchEvent(new CustomEvent(Enums.Events.IMAGE_LOAD_FAILED, { detail: { imageId, error } })));
    failed('qmx:3', new Error('prefetch failed'));
    expect(failureShown()).toBeNull();
    viewport.target = 2;
    failed('qmx:2', { cancelled: true });
    expect(failureShown()).toBeNull();
    failed('qmx:2', new Error('ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้ (JPEG 2000: failed to decode tile)'));
    expect(failureShown()).toBe('เปิดภาพไม่ได้: ข้อมูลภาพที่บีบอัดไว้เสียหาย ถอดรหัสไม่ได้ (JPEG 2000: failed to decode tile)');
    act(() => viewport.showImage(1));
    expect(failureShown()).toBeNull();
  });

  it('maximizes one cell: the others stay with their viewports, the cell covers the grid and notes where it came from', async () => {
    const corner: CornerData = {
      patient: ['TEST^A', 'HN 1'],
      topLeft: [],
      series: 'S',
      topRight: [],
      institution: '',
      bottomLeft: ['Im 1/5'],
      se: '',
      bottomRight: ['W 400 · L 40'],
      trust: { text: '', level: 'exact' },
      flags: [],
    };
    setViewerServices({ cornerTextOf: () => corner });
    const host = grid();
    await settle();
    rerender({ maximized: 2 });
    await settle();
    expect((host.firstElementChild as HTMLElement).className).toBe('grid multi maximized');
    expect(cells().map((c) => [c.className, c.style.gridArea])).toEqual([
      ['cell active', '1 / 1'],
      ['cell', '1 / 2'],
      ['cell max', ''],
      ['cell', '2 / 2'],
    ]);
    expect(cells()[2].querySelector('.note')!.textContent).toBe('ขยายจาก 2×2 · ดับเบิลคลิกเพื่อกลับ');
    rerender({ maximized: null });
    await settle();
    expect(engine.disabled).toEqual([]);
    expect(cells()[2].querySelector('.note')).toBeNull();
  });

  it('hands cine and subtraction bars to their cell only, and calls the latest callbacks', async () => {
    grid({ cine: { cell: 2, fps: 12 }, dsa: { cell: 0, mask: 0, dx: 1, dy: -2 } });
    await settle();
    expect(cells().map((c) => [!!c.querySelector('.cine-bar:not(.dsa-bar)'), !!c.querySelector('.dsa-bar')])).toEqual([
      [false, true],
      [false, false],
      [true, false],
      [false, false],
    ]);
    expect(cells()[2].querySelector('.cine-bar > span')!.textContent).toBe('12 fps');
    expect(cells()[0].querySelector('.dsa-bar')!.textContent).toContain('DSA · mask 1');
    const later = vi.fn();
    rerender({ onCineFps: later });
    fire(cells()[2].querySelectorAll('.cine-bar button')[2], new MouseEvent('click', { bubbles: true }));
    expect(later).toHaveBeenCalledWith(1);
    fire(cells()[0].querySelector('.dsa-bar button[aria-label="เลื่อน mask ขึ้น 1 pixel"]')!, new MouseEvent('click', { bubbles: true }));
    expect(props.onDsa).toHaveBeenCalledWith([0, -1]);
  });
});

describe('cell input', () => {
  const wheel = (target: Element, init: WheelEventInit) => fire(target, new WheelEvent('wheel', { bubbles: true, cancelable: true, ...init }));

  it('zooms with Ctrl + wheel, pans a single image, and leaves a stack to the tools', async () => {
    grid({ cells: [A, series('one', 1), null, null] });
    await settle();
    const stack = viewportOf(0);
    expect(wheel(stack.element, { deltaY: -100, ctrlKey: true })).toBe(false);
    expect(stack.zoom).toBeCloseTo(Math.E, 10);
    expect(wheel(stack.element, { deltaY: 100 })).toBe(true);
    expect(stack.focal).toEqual([0, 0, 0]);
    const single = viewportOf(1);
    expect(wheel(single.element, { deltaX: 3, deltaY: 4 })).toBe(false);
    expect(single.focal).toEqual([3, 4, 0]);
    expect(wheel(cells()[2], { deltaY: 50, ctrlKey: true })).toBe(true);
  });

  it('opens the menu for a right click or Ctrl + left click, not for a right-button drag', async () => {
    grid();
    await settle();
    const element = viewportOf(0).element;
    const release = (init: MouseEventInit) => fire(window, new MouseEvent('mouseup', { bubbles: true, cancelable: true, ...init }));
    press(element, { button: 2, clientX: 10, clientY: 10 });
    release({ button: 2, clientX: 12, clientY: 12 });
    press(element, { button: 2, clientX: 10, clientY: 10 });
    release({ button: 2, clientX: 10, clientY: 14 });
    press(element, { button: 0, ctrlKey: true, clientX: 5, clientY: 6 });
    release({ button: 0, ctrlKey: true, clientX: 5, clientY: 6 });
    press(element, { button: 0, clientX: 5, clientY: 6 });
    release({ button: 0, clientX: 5, clientY: 6 });
    expect(props.onMenu.mock.calls).toEqual([
      [0, 12, 12],
      [0, 5, 6],
    ]);
    expect(props.onActivate).toHaveBeenCalledTimes(4);
    const empty = cells()[1];
    press(empty, { button: 2, clientX: 1, clientY: 1 });
    release({ button: 2, clientX: 1, clientY: 1 });
    expect(props.onMenu).toHaveBeenCalledTimes(2);
    expect(props.onActivate).toHaveBeenLastCalledWith(1);
  });

  it('keeps side buttons from the browser; over images it activates the cell and drags (pan by default)', async () => {
    grid();
    await settle();
    expect(press(cells()[1], { button: 3 })).toBe(false);
    expect(props.onActivate).not.toHaveBeenCalled();
    const stack = viewportOf(0);
    expect(press(stack.element, { button: 3, clientX: 100, clientY: 100 })).toBe(false);
    expect(props.onActivate).toHaveBeenCalledWith(0);
    fire(window, new MouseEvent('mousemove', { clientX: 110, clientY: 95 }));
    expect(stack.focal).toEqual([-10, 5, 0]);
    expect(fire(window, new MouseEvent('mouseup', { button: 3, cancelable: true }))).toBe(false);
    fire(window, new MouseEvent('mousemove', { clientX: 150, clientY: 150 }));
    expect(stack.focal).toEqual([-10, 5, 0]);
  });

  it('maximizes on a double click in the viewport of a shown series only', async () => {
    grid();
    await settle();
    fire(viewportOf(1).element, new MouseEvent('dblclick', { bubbles: true }));
    fire(viewportOf(0).element, new MouseEvent('dblclick', { bubbles: true }));
    expect(props.onMaximize.mock.calls).toEqual([[0]]);
  });

  it('shows the slice bar for two or more images and jumps to the pressed place', async () => {
    grid({ cells: [A, series('one', 1), null, null] });
    await settle();
    expect(cells()[1].querySelector('.slice-bar')).toBeNull();
    const bar = cells()[0].querySelector('.slice-bar') as HTMLElement;
    expect([bar.getAttribute('aria-valuemin'), bar.getAttribute('aria-valuemax'), bar.getAttribute('aria-valuenow')]).toEqual(['1', '5', '1']);
    bar.getBoundingClientRect = () => ({ top: 100, height: 200, left: 0, width: 10, right: 10, bottom: 300, x: 0, y: 100, toJSON() {} });
    const pointer = (type: string, clientY: number) => fire(bar, new MouseEvent(type, { bubbles: true, cancelable: true, clientY, button: 0 }));
    pointer('pointerdown', 500);
    await settle();
    expect(scroll).toHaveBeenLastCalledWith(viewportOf(0), { delta: 4 });
    expect(bar.getAttribute('aria-valuenow')).toBe('5');
    expect(bar.className).toBe('slice-bar dragging');
    pointer('pointerup', 500);
    viewportOf(0).showImage(4);
    pointer('pointerdown', 90);
    await settle();
    expect(scroll).toHaveBeenLastCalledWith(viewportOf(0), { delta: -4 });
  });
});
