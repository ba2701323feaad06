import { describe, expect, it, vi } from 'vitest';
import type { Types } from '@cornerstonejs/core';
import { createLinkSync, echoGuardMs } from './linkSync';
import type { CursorTool } from './linkSync';
import type { SlicePlane } from '../tools/click/planes';
import type { LinkMessage } from '../shell/windowLink';

type Viewport = Types.IStackViewport;

interface FakeSpec {
  id: string;
  count: number;
  index?: number;
  study?: string;
  frame?: string;
  modality?: string;
  /** Normal and offsets of the slices; none for a series without positions. */
  planes?: { normal: number[]; offsets: number[] };
  size?: [number, number];
}

function fakeViewport(spec: FakeSpec) {
  const imageIds = Array.from({ length: spec.count }, (_, i) => `${spec.id}:${i}`);
  let index = spec.index ?? 0;
  let zoom = 1;
  let pan: [number, number] = [0, 0];
  let voiRange: { lower: number; upper: number } | undefined = { lower: -160, upper: 240 };
  const [width, height] = spec.size ?? [400, 300];
  return {
    id: spec.id,
    spec,
    canvas: { clientWidth: width, clientHeight: height },
    getImageIds: () => imageIds,
    getTargetImageIdIndex: () => index,
    setImageIdIndex: vi.fn(async (i: number) => {
      index = i;
      return imageIds[i];
    }),
    getZoom: () => zoom,
    setZoom: (z: number) => void (zoom = z),
    getPan: () => pan,
    setPan: (p: [number, number]) => void (pan = p),
    getProperties: () => ({ voiRange }),
    setProperties: (p: { voiRange: { lower: number; upper: number } }) => void (voiRange = p.voiRange),
    render: vi.fn(),
    canvasToWorld: ([x, y]: number[]) => [x, y, 7],
  };
}

type Fake = ReturnType<typeof fakeViewport>;

function setup(specs: FakeSpec[], tool?: CursorTool) {
  let now = 10_000;
  const sent: LinkMessage[] = [];
  const frames: (() => void)[] = [];
  const viewports = specs.map(fakeViewport);
  const planesOf = new Map<readonly string[], SlicePlane[]>(
    viewports.map((v) => [
      v.getImageIds(),
      v.spec.planes ? v.spec.planes.offsets.map((offset, index) => ({ index, normal: v.spec.planes!.normal as SlicePlane['normal'], offset })) : [],
    ]),
  );
  const find = (v: Viewport) => v as unknown as Fake;
  const sync = createLinkSync({
    now: () => now,
    send: (m) => sent.push(m),
    viewportsWithImages: () => viewports as unknown as Viewport[],
    slicePlanes: (ids) => planesOf.get(ids) ?? [],
    studyOf: (v) => find(v).spec.study ?? '',
    frameOf: (v) => find(v).spec.frame ?? '',
    modalityOf: (v) => find(v).spec.modality ?? 'CT',
    cursorTool: () => tool,
    anyCursorTool: () => tool,
    render: vi.fn(),
    requestFrame: (run) => frames.push(run),
  });
  sync.setSyncFlags({ slice: true, voi: true });
  const vp = (id: string) => viewports.find((v) => v.id === id)! as unknown as Viewport & Fake;
  return {
    sync,
    sent,
    vp,
    index: (id: string) => vp(id).getTargetImageIdIndex(),
    later: (ms: number) => void (now += ms),
    runFrames: () => frames.splice(0).forEach((f) => f()),
  };
}

const axial = [0, 0, 1];
const coronal = [0, 1, 0];
const positions = (start: number, step: number, n: number) => Array.from({ length: n }, (_, i) => start + i * step);

describe('scroll sync with the paired window', () => {
  const partner = () =>
    setup([
      { id: 'same', count: 40, index: 10, study: 'S1', planes: { normal: axial, offsets: positions(0, 5, 40) } },
      { id: 'coronal', count: 40, index: 10, study: 'S1', planes: { normal: coronal, offsets: positions(0, 5, 40) } },
      { id: 'prior', count: 40, index: 20, study: 'S0', planes: { normal: axial, offsets: positions(-50, 2.5, 40) } },
      { id: 'flat', count: 30, index: 3, study: 'S1' },
    ]);

  it('moves a same-study series to the position, a prior by the distance, a series without positions by the steps, a coronal not at all', () => {
    const p = partner();
    p.sync.applyRemoteSync({ type: 'scroll', normal: axial, from: 50, to: 65, steps: 3, study: 'S1' });
    expect([p.index('same'), p.index('coronal'), p.index('prior'), p.index('flat')]).toEqual([13, 10, 26, 6]);
    // the prior keeps its own track: a second scroll moves it on from where it was put
    p.sync.applyRemoteSync({ type: 'scroll', normal: axial, from: 65, to: 55, steps: -2, study: 'S1' });
    expect([p.index('same'), p.index('prior')]).toEqual([11, 22]);
  });

  it('follows slices that run the other way along the normal', () => {
    const p = setup([{ id: 'down', count: 10, index: 5, study: 'S1', planes: { normal: [0, 0, -1], offsets: positions(0, -5, 10) } }]);
    p.sync.applyRemoteSync({ type: 'scroll', normal: axial, from: 25, to: 35, steps: 2, study: 'S1' });
    expect(p.index('down')).toBe(7);
  });

  it('clamps to the stack and ignores a malformed message', () => {
    const p = partner();
    p.sync.applyRemoteSync({ type: 'scroll', normal: null, from: 0, to: 0, steps: 100, study: '' });
    expect(p.index('flat')).toBe(29);
    p.sync.applyRemoteSync({ type: 'scroll', normal: null, from: 0, to: 0, steps: 'x', study: '' });
    expect(p.index('flat')).toBe(29);
  });

  it('does nothing while the slice switch is off', () => {
    const p = partner();
    p.sync.setSyncFlags({ slice: false, voi: true });
    p.sync.applyRemoteSync({ type: 'scroll', normal: null, from: 0, to: 0, steps: 3, study: '' });
    expect(p.index('flat')).toBe(3);
  });

  it('sends the touched viewport’s scroll once, with its planes, and no echo within 250 ms of a remote change', () => {
    const p = setup([
      { id: 'a', count: 20, index: 4, study: 'S1', planes: { normal: axial, offsets: positions(0, 5, 20) } },
      { id: 'b', count: 20, index: 4, study: 'S1' },
    ]);
    p.sync.rememberIndex(p.vp('a'));
    p.sync.rememberIndex(p.vp('b'));
    p.sync.setActiveSyncViewport(p.vp('a'));
    p.sync.sendScroll(p.vp('a'), 6);
    // b moved by this window's own synchroniser: not sent again
    p.sync.sendScroll(p.vp('b'), 6);
    expect(p.sent).toEqual([{ type: 'scroll', normal: axial, from: 20, to: 30, steps: 2, study: 'S1' }]);

    p.sync.applyRemoteSync({ type: 'scroll', normal: null, from: 0, to: 0, steps: 1, study: '' });
    p.later(echoGuardMs - 1);
    p.sync.sendScroll(p.vp('a'), 8);
    expect(p.sent.length).toBe(1);
    p.later(1);
    p.sync.sendScroll(p.vp('a'), 9);
    expect(p.sent.at(-1)).toEqual({ type: 'scroll', normal: axial, from: 40, to: 45, steps: 1, study: 'S1' });
  });
});

describe('camera and window sync', () => {
  it('sends zoom and pan relative to the canvas once per frame, and applies them to canvases of other sizes', () => {
    const here = setup([{ id: 'a', count: 2, size: [400, 200] }]);
    const a = here.vp('a');
    here.sync.setActiveSyncViewport(a);
    a.setZoom(1.234567);
    a.setPan([100, -50]);
    here.sync.sendCamera(a);
    here.sync.sendCamera(a);
    here.runFrames();
    here.sync.sendCamera(a);
    here.runFrames();
    expect(here.sent).toEqual([{ type: 'camera', zoom: 1.2346, pan: [0.25, -0.25] }]);

    const there = setup([{ id: 'b', count: 2, size: [800, 600] }]);
    there.sync.applyRemoteSync(here.sent[0]);
    expect([there.vp('b').getZoom(), there.vp('b').getPan()]).toEqual([1.2346, [200, -150]]);
  });

  it('sends a camera change only from the touched viewport', () => {
    const p = setup([{ id: 'a', count: 2 }, { id: 'b', count: 2 }]);
    p.sync.setActiveSyncViewport(p.vp('a'));
    p.sync.sendCamera(p.vp('b'));
    p.runFrames();
    expect(p.sent).toEqual([]);
  });

  it('sends the window at full precision and applies it only to viewports of that modality', () => {
    const here = setup([{ id: 'pet', count: 1, modality: 'PT' }]);
    here.vp('pet').setProperties({ voiRange: { lower: 0.2, upper: 0.45 } });
    here.sync.sendVoi(here.vp('pet'));
    here.sync.sendVoi(here.vp('pet'));
    expect(here.sent).toEqual([{ type: 'voi', lower: 0.2, upper: 0.45, modality: 'PT' }]);

    const there = setup([
      { id: 'pt', count: 1, modality: 'PT' },
      { id: 'mr', count: 1, modality: 'MR' },
    ]);
    there.sync.applyRemoteSync(here.sent[0]);
    expect(there.vp('pt').getProperties().voiRange).toEqual({ lower: 0.2, upper: 0.45 });
    expect(there.vp('mr').getProperties().voiRange).toEqual({ lower: -160, upper: 240 });
    // the window just applied is not sent back
    there.sync.sendVoi(there.vp('pt'));
    there.later(echoGuardMs);
    there.sync.sendVoi(there.vp('pt'));
    expect(there.sent).toEqual([]);
  });

  it('ignores window messages while the W/L switch is off', () => {
    const p = setup([{ id: 'a', count: 1 }]);
    p.sync.setSyncFlags({ slice: true, voi: false });
    p.sync.applyRemoteSync({ type: 'voi', lower: 0, upper: 80, modality: 'CT' });
    p.sync.sendVoi(p.vp('a'));
    expect([p.vp('a').getProperties().voiRange, p.sent]).toEqual([{ lower: -160, upper: 240 }, []]);
  });
});

describe('linked cursor', () => {
  it('places in the matching viewports here and tells the partner; the partner shows it in its matching viewports', () => {
    const tool = { place: vi.fn(), showFromOtherWindow: vi.fn() };
    const p = setup(
      [
        { id: 'ax', count: 2, study: 'S1', frame: 'F1' },
        { id: 'sag', count: 2, study: 'S1', frame: 'F1' },
        { id: 'other', count: 2, study: 'S2', frame: 'F1' },
      ],
      tool,
    );
    p.sync.placeCursor(p.vp('ax'), [3, 4], true);
    expect(tool.place).toHaveBeenCalledWith(p.vp('ax'), [3, 4], [p.vp('sag')], true);
    expect(p.sent).toEqual([{ type: 'cursor', world: [3, 4, 7], study: 'S1', frame: 'F1' }]);

    p.sync.applyRemoteSync({ type: 'cursor', world: [1, 2, 3], study: '', frame: 'F1' });
    expect(tool.showFromOtherWindow).toHaveBeenCalledWith([1, 2, 3], [p.vp('ax'), p.vp('sag'), p.vp('other')]);
  });

  it('does nothing while another tool is on the left button', () => {
    const p = setup([{ id: 'ax', count: 2 }]);
    p.sync.placeCursor(p.vp('ax'), [3, 4], true);
    expect([p.sync.isCursorTool(), p.sent]).toEqual([false, []]);
  });
});
