// The MPR volume's texture made, cleared and filled apart: the planes wait
// while it is made (in a later task than the build), its first slice is the
// middle one, then each render copies no more than its share, middle first,
// until every slice is in once; a volume that has gone asks for nothing more.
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

/** Three planes of the volume; each render copies what the texture has marked (the first finds it all). */
function fakeEngine(volume: TextureVolume) {
  const viewports = ['axial', 'coronal', 'sagittal'].map((id) => ({ id, hasVolumeId: (v: string) => v === volume.volumeId }));
  const implementation = {
    renderViewportUsingCustomOrVtkPipeline(viewport: { id: string }) {
      engine.rendered.push(viewport.id);
      volume.vtkOpenGLTexture.update3DFromRaw();
      return { id: viewport.id };
    },
  };
  engine.rendered = [];
  return { implementation, renderAll: () => viewports.map((v) => implementation.renderViewportUsingCustomOrVtkPipeline(v)) };
}

const glWindow = { getContext: () => ({ getExtension: () => ({}) }) as unknown as WebGL2RenderingContext };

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
