// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '../testing/mount';
import type { Mounted } from '../testing/mount';

const drawn: string[] = [];
let failing = new Set<string>();
/** Renders that finish only when released (by image id); the others finish at once. */
const held = new Map<string, () => void>();
/** Renders that fail in the drawing (not the loading), by image id: how many times yet. */
const drawingFails = new Map<string, number>();
class ThumbRenderFailed extends Error {}
vi.mock('./thumbRenderer', () => ({
  ThumbRenderFailed,
  renderThumbnail: async (imageId: string) => {
    drawn.push(imageId);
    if (failing.has(imageId)) throw new Error('cannot decode');
    const fails = drawingFails.get(imageId) ?? 0;
    if (fails > 0) {
      drawingFails.set(imageId, fails - 1);
      throw new ThumbRenderFailed('thumbnail render stalled');
    }
    if (held.has(imageId)) await new Promise<void>((resolve) => held.set(imageId, resolve));
    return { imageId };
  },
  showPicture: (canvas: HTMLCanvasElement, picture: { imageId: string }) => {
    canvas.width = 256;
    canvas.dataset.picture = picture.imageId;
  },
}));
const photometric: Record<string, string> = {};
vi.mock('../registry/imaging', () => ({ imaging: () => ({ naturalized: (id: string) => ({ PhotometricInterpretation: photometric[id] }) }) }));

const { SeriesThumb } = await import('./SeriesThumb');

const ids = (n: number) => Array.from({ length: n }, (_, i) => `pacs:${i}`);
let mounted: Mounted | undefined;
const canvas = () => mounted!.host.querySelector('canvas.thumb') as HTMLCanvasElement;
const flush = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  drawn.length = 0;
  failing = new Set();
  held.clear();
  drawingFails.clear();
});
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

describe('series thumbnail', () => {
  it('waits 2 s before following a series that grows near its middle, starting again at every change', async () => {
    mounted = mount(<SeriesThumb imageIds={ids(9)} />);
    await flush();
    expect(canvas().dataset.image).toBe('pacs:4');
    mounted.render(<SeriesThumb imageIds={ids(11)} />);
    await act(async () => vi.advanceTimersByTime(1500));
    mounted.render(<SeriesThumb imageIds={ids(12)} />);
    await act(async () => vi.advanceTimersByTime(1500));
    expect(canvas().dataset.image).toBe('pacs:4');
    await act(async () => vi.advanceTimersByTime(600));
    expect(canvas().dataset.image).toBe('pacs:5');
    expect(drawn).toEqual(['pacs:4', 'pacs:5']);
  });

  it('switches at once when the shown image is far from the new middle', async () => {
    mounted = mount(<SeriesThumb imageIds={ids(2)} />);
    await flush();
    mounted.render(<SeriesThumb imageIds={ids(40)} />);
    await flush();
    expect(canvas().dataset.image).toBe('pacs:19');
  });

  it('shows MONOCHROME1 inverted, and draws the first image when the middle one fails', async () => {
    photometric['qmx:7'] = 'MONOCHROME1';
    failing.add('qmx:6?frame=2');
    mounted = mount(<SeriesThumb imageIds={['qmx:7', 'qmx:6?frame=2', 'qmx:6?frame=3']} />);
    await flush();
    expect(drawn).toEqual(['qmx:6?frame=2', 'qmx:7']);
    expect(canvas().dataset.image).toBe('qmx:6?frame=2');
    expect(canvas().style.filter).toBe('invert(1)');
  });

  it('leaves the canvas alone when the first image fails too', async () => {
    failing = new Set(['pacs:0', 'pacs:1']);
    mounted = mount(<SeriesThumb imageIds={ids(3)} />);
    await flush();
    expect(drawn).toEqual(['pacs:1', 'pacs:0']);
    expect(canvas().style.filter).toBe('');
    expect(canvas().dataset.picture).toBeUndefined();
  });

  it('draws again after a drawing that failed, a few times and no more; a thumbnail that went stops trying', async () => {
    drawingFails.set('pacs:1', 2);
    mounted = mount(<SeriesThumb imageIds={ids(3)} />);
    await flush();
    expect(canvas().dataset.picture).toBeUndefined();
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    await act(async () => vi.advanceTimersByTimeAsync(3000));
    expect(canvas().dataset.picture).toBe('pacs:1');
    expect(drawn).toEqual(['pacs:1', 'pacs:1', 'pacs:1']);

    mounted.unmount();
    drawn.length = 0;
    drawingFails.set('pacs:1', 10);
    mounted = mount(<SeriesThumb imageIds={ids(3)} />);
    await act(async () => vi.advanceTimersByTimeAsync(20_000));
    // three more tries, then the first image instead
    expect(drawn).toEqual(['pacs:1', 'pacs:1', 'pacs:1', 'pacs:1', 'pacs:0']);
    expect(canvas().dataset.picture).toBe('pacs:0');
    mounted.unmount();
    drawn.length = 0;
    drawingFails.set('pacs:2', 10);
    mounted = mount(<SeriesThumb imageIds={['pacs:0', 'pacs:2', 'pacs:3']} />);
    await flush();
    mounted.unmount();
    mounted = undefined;
    await act(async () => vi.advanceTimersByTimeAsync(20_000));
    expect(drawn).toEqual(['pacs:2']);
  });

  it('keeps its picture while a new one is rendered, and never puts a picture it moved on from', async () => {
    mounted = mount(<SeriesThumb imageIds={ids(3)} />);
    await flush();
    expect(canvas().dataset.picture).toBe('pacs:1');
    // the series grows far from its middle: the new middle renders slowly, then the series changes again
    held.set('pacs:19', () => {});
    mounted.render(<SeriesThumb imageIds={ids(40)} />);
    await flush();
    expect([canvas().dataset.image, canvas().dataset.picture]).toEqual(['pacs:19', 'pacs:1']);
    mounted.render(<SeriesThumb imageIds={ids(3)} />);
    await flush();
    held.get('pacs:19')!();
    await flush();
    expect([canvas().dataset.image, canvas().dataset.picture]).toEqual(['pacs:1', 'pacs:1']);
  });
});
