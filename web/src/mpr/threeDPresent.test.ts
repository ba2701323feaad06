// A 3D render is copied onto its canvas once its fence has passed, from a
// later task, and announced then; what would overwrite or lose the waiting
// picture copies it first or renders again; without fences the copy is
// immediate, as the engine does it; an empty 3D viewport is not drawn.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const announced: string[] = [];
vi.mock('@cornerstonejs/core', () => ({
  Enums: { Events: { IMAGE_RENDERED: 'rendered' } },
  utilities: { triggerEvent: (element: { id: string }) => announced.push(element.id) },
}));

const { presentWhenDrawn } = await import('./threeDPresent');

const TIMEOUT_EXPIRED = 1;
const ALREADY_SIGNALED = 2;

function setup(options: { fences?: boolean } = {}) {
  const log: string[] = [];
  /** The fences made so far; `rasterized` passes them all. */
  const fences: { passed: boolean }[] = [];
  const gl = {
    SYNC_GPU_COMMANDS_COMPLETE: 0,
    TIMEOUT_EXPIRED,
    fenceSync: () => {
      if (options.fences === false) return null;
      fences.push({ passed: false });
      return fences.at(-1);
    },
    flush: () => log.push('flush'),
    clientWaitSync: (fence: { passed: boolean }) => (fence.passed ? ALREADY_SIGNALED : TIMEOUT_EXPIRED),
    deleteSync: () => {},
  };
  const source = { width: 800, height: 600, getContext: () => gl } as unknown as HTMLCanvasElement;
  const viewports = new Map<string, { id: string; element: { id: string }; actors: string[]; getActors(): string[]; render(): void }>();
  const implementation = {
    getViewport: (id: string) => viewports.get(id),
    _copyToOnscreenCanvas(viewport: { id: string; element: { id: string } }, _source?: HTMLCanvasElement) {
      log.push(`copy ${viewport.id}`);
      return { element: viewport.element };
    },
    renderViewportUsingCustomOrVtkPipeline(viewport: { id: string }) {
      log.push(`draw ${viewport.id}`);
      return this._copyToOnscreenCanvas(viewport as never, source);
    },
  };
  for (const id of ['3d', 'plane']) {
    const viewport = {
      id,
      element: { id },
      actors: ['volume'],
      getActors: () => viewport.actors,
      render: () => implementation.renderViewportUsingCustomOrVtkPipeline(viewport),
    };
    viewports.set(id, viewport);
  }
  presentWhenDrawn({ _implementation: implementation }, (viewport) => viewport.id === '3d');
  return {
    log,
    source,
    viewports,
    render: (id: string) => implementation.renderViewportUsingCustomOrVtkPipeline(viewports.get(id)!),
    rasterized: () => fences.forEach((fence) => (fence.passed = true)),
  };
}

describe('presenting a 3D render once it is drawn', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    announced.length = 0;
  });
  afterEach(() => vi.useRealTimers());

  it('copies and announces the picture only once its fence has passed; a render asked meanwhile follows it', () => {
    const s = setup();
    expect(s.render('3d')).toBeUndefined();
    vi.advanceTimersByTime(100);
    expect(s.log).toEqual(['draw 3d', 'flush']);
    expect(announced).toEqual([]);
    // the camera moves while the rasterizer works: no second drawing yet
    s.render('3d');
    expect(s.log).toEqual(['draw 3d', 'flush']);
    s.rasterized();
    vi.advanceTimersByTime(20);
    expect(s.log).toEqual(['draw 3d', 'flush', 'copy 3d', 'draw 3d', 'flush']);
    expect(announced).toEqual(['3d']);
  });

  it.each([
    ['another viewport draws on the context: the waiting picture is copied first', (s: ReturnType<typeof setup>) => s.render('plane'), ['copy 3d', 'draw plane', 'copy plane'], ['3d', 'plane']],
    ['the view has gone: nothing is copied', (s: ReturnType<typeof setup>) => (s.viewports.delete('3d'), s.rasterized(), vi.advanceTimersByTime(20)), [], []],
    [
      'the context was resized: the picture is gone, the view draws again',
      (s: ReturnType<typeof setup>) => ((s.source.width = 900), s.rasterized(), vi.advanceTimersByTime(20)),
      ['draw 3d', 'flush'],
      [],
    ],
  ])('%s', (_, act, after, said) => {
    const s = setup();
    s.render('3d');
    act(s);
    expect(s.log.slice(2)).toEqual(after);
    // (the plane's own copy is announced by the engine, here by the fake)
    expect(announced.filter((id) => id === '3d')).toEqual(said.filter((id) => id === '3d'));
  });

  it('draws no 3D viewport that has nothing in it yet, and draws it once its volume is in', () => {
    const s = setup();
    s.viewports.get('3d')!.actors = [];
    s.viewports.get('plane')!.actors = [];
    s.render('3d');
    s.render('plane');
    s.rasterized();
    vi.advanceTimersByTime(100);
    // (a viewport not chosen draws as the engine does, empty or not)
    expect(s.log).toEqual(['draw plane', 'copy plane']);
    expect(announced).toEqual([]);
    s.viewports.get('3d')!.actors = ['volume'];
    s.render('3d');
    s.rasterized();
    vi.advanceTimersByTime(100);
    expect(s.log.slice(2)).toEqual(['draw 3d', 'flush', 'copy 3d']);
    expect(announced).toEqual(['3d']);
  });

  it('copies at once without fences, and for viewports not chosen', () => {
    const s = setup({ fences: false });
    s.render('3d');
    s.render('plane');
    expect(s.log).toEqual(['draw 3d', 'copy 3d', 'draw plane', 'copy plane']);
  });
});
