// The MPR volume's texture made, cleared and filled apart: the planes wait
// while it is made (in a later task than the build), its first slice is the
// middle one, one plane is drawn unseen (its shaders compiled in a task of
// their own), then each render copies no more than its share, middle first,
// until every slice is in once, the planes drawing one a frame in turn
// meanwhile; a volume that has gone asks for nothing more.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TextureVolume, VolumeTexture } from './volumeTexture';

const engine = { rendered: [] as string[], renderAll: () => {} };
vi.mock('@cornerstonejs/core', () => ({ utilities: { autoLoad: () => engine.renderAll() } }));

const { bytesPerRender, fillInShares, sliceShare, stopFilling, uploadOrder, withShare } = await import('./volumeTexture');

/** A volume whose texture copies every marked slice in a render, as the library's does. */
function fakeVolume(volumeId: string, slices: number, size = 512) {
  const flags: (boolean | null)[] = Array(slices).fill(true);
  const copies: number[][] = [];
  const steps: string[] = [];
  const texture: VolumeTexture = {
    setOpenGLRenderWindow: () => {},
    setOglNorm16Ext: () => {},
    resetFormatAndType: () => {},
    setTextureParameters: () => {},
    create3DFromRaw: () => steps.push('made'),
    update3DFromRaw() {
      const copied = flags.flatMap((flag, i) => (flag ? [i] : []));
      copied.forEach((i) => (flags[i] = null));
      if (copied.length > 0) copies.push(copied);
    },
    getUpdatedFrames: () => flags,
    setUpdatedFrame: (i) => (flags[i] = true),
  };
  const volume: TextureVolume = { volumeId, dimensions: [size, size, slices], dataType: 'Int16Array', vtkOpenGLTexture: texture };
  return { volume, flags, copies, steps };
}

/**
 * Three planes of the volume in an engine that renders the viewports asked
 * for in the next frame, in its own order, as the library's does; each
 * render copies what the texture has marked (the first finds it all).
 * `frames` lists the viewports each frame drew.
 */
function fakeEngine(volume: TextureVolume) {
  const frames: string[][] = [];
  const asked = new Set<string>();
  let frameDue = false;
  const viewports = ['axial', 'coronal', 'sagittal'].map((id) => ({
    id,
    hasVolumeId: (v: string) => v === volume.volumeId,
    render() {
      asked.add(id);
      if (frameDue) return;
      frameDue = true;
      requestAnimationFrame(() => {
        frameDue = false;
        const ids = [...asked];
        asked.clear();
        runFrame(ids);
      });
    },
  }));
  const gl = new FakeGl();
  /** Per render of the engine: the viewport, its scissor, the slices it copied, and whether it was put on the screen. */
  const draws: { id: string; scissor: string; slices: number; onScreen: boolean }[] = [];
  const waiting = () => volume.vtkOpenGLTexture.getUpdatedFrames().filter(Boolean).length;
  const implementation = {
    renderViewportUsingCustomOrVtkPipeline(viewport: { id: string }) {
      engine.rendered.push(viewport.id);
      gl.scissor(0, 0, 300, 200);
      const before = waiting();
      volume.vtkOpenGLTexture.update3DFromRaw();
      draws.push({ id: viewport.id, scissor: gl.scissorBox.join(','), slices: before - waiting(), onScreen: false });
      return this._copyToOnscreenCanvas(viewport);
    },
    _copyToOnscreenCanvas(viewport: { id: string }) {
      draws[draws.length - 1].onScreen = true;
      return { id: viewport.id };
    },
    getViewport: (id: string) => viewports.find((v) => v.id === id),
  };
  function runFrame(ids: string[]): void {
    const drawn: string[] = [];
    frames.push(drawn);
    for (const v of viewports) if (ids.includes(v.id) && implementation.renderViewportUsingCustomOrVtkPipeline(v)) drawn.push(v.id);
  }
  engine.rendered = [];
  const copyToScreen = implementation._copyToOnscreenCanvas;
  return {
    implementation,
    viewports,
    frames,
    draws,
    glWindow: { getContext: () => gl as unknown as WebGL2RenderingContext },
    /** The engine's and the context's methods are their own again. */
    restored: () => implementation._copyToOnscreenCanvas === copyToScreen && !Object.prototype.hasOwnProperty.call(gl, 'scissor'),
    renderAll: () => runFrame(viewports.map((v) => v.id)),
  };
}

/** The WebGL context as far as the filling uses it (its methods on the prototype, as WebGL's are). */
class FakeGl {
  scissorBox = [0, 0, 0, 0];
  getExtension() {
    return {};
  }
  scissor(...box: number[]) {
    this.scissorBox = box;
  }
}

const glWindow = { getContext: () => new FakeGl() as unknown as WebGL2RenderingContext };

describe('filling the MPR texture apart', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', (callback: () => void) => setTimeout(callback, 16));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('makes the texture in a task of its own, clears it with the middle slice, then copies a share per render until all are in', async () => {
    const slices = 300;
    const fake = fakeVolume('v1', slices);
    const e = fakeEngine(fake.volume);
    engine.renderAll = e.renderAll;
    const hooked = { _implementation: e.implementation };
    const filled = fillInShares(hooked, fake.volume, glWindow, () => fake.steps.push(`loading, ${engine.rendered.length} renders`));
    // the planes ask to render at once: they wait, and nothing is made or loaded in this task
    e.renderAll();
    expect(engine.rendered).toEqual([]);
    expect(fake.steps).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    await filled;
    // made, cleared with the middle slice, then the loading started, all before the first render
    expect(fake.steps).toEqual(['made', 'loading, 0 renders']);
    expect(fake.copies[0]).toEqual([Math.floor((slices - 1) / 2)]);
    // the render asked for meanwhile came once the texture was ready; then one share per render
    for (let i = 0; i < 100 && fake.flags.some(Boolean); i++) await vi.advanceTimersByTimeAsync(20);
    const share = sliceShare(fake.volume);
    const renders = fake.copies.slice(1);
    expect(renders.length).toBe(Math.ceil((slices - 1) / share));
    for (const copied of renders) expect(copied.length).toBeLessThanOrEqual(share);
    expect(fake.copies.flat().sort((a, b) => a - b)).toEqual([...Array(slices).keys()]);
    stopFilling('v1');
  });

  it('draws the first plane that asked once unseen before any render is seen: in one pixel, no slice copied, nothing put on the screen', async () => {
    const fake = fakeVolume('v6', 300);
    const e = fakeEngine(fake.volume);
    engine.renderAll = e.renderAll;
    const filled = fillInShares({ _implementation: e.implementation }, fake.volume, e.glWindow, () => {});
    // the coronal plane asks first (the engine asks for renders through the hooked method)
    e.implementation.renderViewportUsingCustomOrVtkPipeline(e.viewports[1]);
    e.renderAll();
    await vi.advanceTimersByTimeAsync(1000);
    await filled;
    const [unseen, ...seen] = e.draws;
    expect(unseen).toEqual({ id: 'coronal', scissor: '0,0,1,1', slices: 0, onScreen: false });
    expect(e.restored()).toBe(true);
    for (let i = 0; i < 100 && fake.flags.some(Boolean); i++) await vi.advanceTimersByTimeAsync(20);
    expect(seen.length).toBeGreaterThan(0);
    // the seen renders draw in full, on the screen, and copy every slice but the middle one, cleared with it
    expect(seen.every((d) => d.scissor === '0,0,300,200' && d.onScreen)).toBe(true);
    expect(seen.reduce((sum, d) => sum + d.slices, 0)).toBe(299);
    expect(fake.copies.flat().sort((a, b) => a - b)).toEqual([...Array(300).keys()]);
    stopFilling('v6');
  });

  it('asks for no more renders once the volume has gone', async () => {
    const fake = fakeVolume('v2', 400);
    const e = fakeEngine(fake.volume);
    engine.renderAll = vi.fn(() => e.renderAll());
    // (without a WebGL window the texture is left to the renderer, and the loading starts at once)
    const load = vi.fn();
    await fillInShares({ _implementation: e.implementation }, fake.volume, undefined, load);
    expect(load).toHaveBeenCalledOnce();
    e.renderAll();
    stopFilling('v2');
    (engine.renderAll as ReturnType<typeof vi.fn>).mockClear();
    await vi.advanceTimersByTimeAsync(1000);
    expect(engine.renderAll).not.toHaveBeenCalled();
  });

  it('lets the planes render one a frame, in turn, while the volume fills; all at once when it is in', async () => {
    const fake = fakeVolume('v4', 600);
    const loadStatus = { loaded: false };
    const volume = { ...fake.volume, loadStatus };
    const e = fakeEngine(volume);
    engine.renderAll = e.renderAll;
    const filled = fillInShares({ _implementation: e.implementation }, volume, glWindow, () => {});
    await vi.advanceTimersByTimeAsync(1000);
    await filled;
    e.frames.length = 0;
    // the images all come while the texture fills: each frame asks for every plane again
    for (let i = 0; i < 60 && fake.flags.some(Boolean); i++) {
      e.renderAll();
      await vi.advanceTimersByTimeAsync(20);
    }
    expect(fake.flags.some(Boolean)).toBe(false);
    const drawn = e.frames.filter((f) => f.length > 0);
    expect(drawn.every((f) => f.length === 1)).toBe(true);
    // in turn: no plane is passed over twice running
    const order = drawn.flat();
    for (let i = 2; i < order.length; i++) expect(new Set(order.slice(i - 2, i + 1)).size).toBe(3);
    // loaded and copied: the planes draw together again
    loadStatus.loaded = true;
    await vi.advanceTimersByTimeAsync(100);
    e.frames.length = 0;
    e.renderAll();
    expect(e.frames).toEqual([['axial', 'coronal', 'sagittal']]);
    stopFilling('v4');
  });

  it('passes the turn on when the plane whose turn it is has gone', async () => {
    const fake = fakeVolume('v5', 600);
    const e = fakeEngine(fake.volume);
    engine.renderAll = e.renderAll;
    const filled = fillInShares({ _implementation: e.implementation }, fake.volume, glWindow, () => {});
    await vi.advanceTimersByTimeAsync(1000);
    await filled;
    e.renderAll();
    // the coronal plane waits for its turn, and goes
    const coronal = e.viewports.splice(1, 1)[0];
    expect(coronal.id).toBe('coronal');
    await vi.advanceTimersByTimeAsync(100);
    e.frames.length = 0;
    e.renderAll();
    await vi.advanceTimersByTimeAsync(100);
    expect(e.frames.flat().sort()).toEqual(['axial', 'sagittal']);
    stopFilling('v5');
  });

  it('holds back all but a share while a render copies, and marks them again after', () => {
    const fake = fakeVolume('v3', 9, 4);
    fake.flags[4] = null;
    const seen: number[] = [];
    const later = withShare(fake.volume.vtkOpenGLTexture, 3, 9, () => fake.flags.forEach((f, i) => f && seen.push(i)));
    expect(seen).toEqual([2, 3, 5]);
    expect(later).toEqual([6, 1, 7, 0, 8]);
    expect(fake.flags.filter(Boolean).length).toBe(8);
    expect(uploadOrder([0, 1, 2, 3, 4, 5, 6], 7)).toEqual([3, 2, 4, 1, 5, 0, 6]);
  });

  it.each([
    [512, 'Int16Array', bytesPerRender / (512 * 512 * 2)],
    [512, 'Float32Array', bytesPerRender / (512 * 512 * 4)],
    [8192, 'Float32Array', 1],
  ])('copies %i² %s slices %i at a time', (size, dataType, share) => {
    expect(sliceShare({ dimensions: [size, size, 10], dataType })).toBe(share);
  });
});
