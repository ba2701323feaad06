// Filling the MPR volume's texture without one long frame. The imaging
// library makes the volume's texture (hundreds of megabytes for a large CT),
// clears it and copies every slice into it, all inside the planes' first
// render: on a software rasterizer the page froze for a second and more.
// Here the texture is made in a task of its own and its first slice (where
// the graphics layer clears the whole texture) goes in in the next, the
// volume's loading starts in a third (images already in the cache all report
// at once), while the planes wait; then each render copies only a share of the slices,
// nearest the middle first, and asks for the next render until all are in
// (the planes fill in as they do while images still arrive). Until then the
// volume's viewports render one a task, in turn. Before the first render that
// is seen, one plane is drawn where nothing shows, in a task of its own: the
// rasterizer compiles the planes' shaders at their first drawing, a third of
// a second on a processor, which the first seen render no longer adds to its
// drawing and its copy to the screen.

import { utilities } from '@cornerstonejs/core';
import { engineImplementation, hookEngineOnce } from '../imaging/engineHook';

/** The volume's streaming texture, as far as it is used here. */
export interface VolumeTexture {
  setOpenGLRenderWindow(window: unknown): void;
  enableUseHalfFloat?(on: boolean): void;
  setOglNorm16Ext(ext: unknown): void;
  resetFormatAndType(): void;
  setTextureParameters(p: { width: number; height: number; depth: number; numberOfComponents: number; dataType: string }): void;
  create3DFromRaw(p: { width: number; height: number; depth: number; numComps: number; dataType: string; data: null }): unknown;
  update3DFromRaw(): unknown;
  /** Per slice, whether it waits to be copied in (the texture's own list, changed in place). */
  getUpdatedFrames(): (boolean | null | undefined)[];
  /** Marks a slice to be copied in; also tells the renderers that the texture changed. */
  setUpdatedFrame(index: number): void;
}

export interface TextureVolume {
  volumeId: string;
  /** The library's loading state (loaded once every image is in). */
  loadStatus?: { loaded?: boolean };
  dimensions: number[];
  dataType: string;
  vtkOpenGLTexture: VolumeTexture;
}

interface GlWindow {
  getContext(): WebGL2RenderingContext | null;
}

/** Bytes of slices one render copies into the texture. */
export const bytesPerRender = 32 * 1024 * 1024;

const bytesPerValue: Record<string, number> = { Int8Array: 1, Uint8Array: 1, Int16Array: 2, Uint16Array: 2, Float32Array: 4 };

/** How many slices of a volume one render copies. */
export function sliceShare(volume: Pick<TextureVolume, 'dimensions' | 'dataType'>): number {
  const [width, height] = volume.dimensions;
  return Math.max(1, Math.floor(bytesPerRender / (width * height * (bytesPerValue[volume.dataType] ?? 4))));
}

/** The slices waiting, in the order they go in: nearest the middle first. */
export function uploadOrder(waiting: number[], count: number): number[] {
  const middle = (count - 1) / 2;
  return [...waiting].sort((a, b) => Math.abs(a - middle) - Math.abs(b - middle) || a - b);
}

/**
 * Runs `work` with only `keep` of the waiting slices marked (the rest
 * unmarked meanwhile); gives the slices held back, marked again.
 */
export function withShare(texture: VolumeTexture, keep: number, count: number, work: () => void): number[] {
  const flags = texture.getUpdatedFrames();
  const waiting: number[] = [];
  flags.forEach((flag, i) => {
    if (flag) waiting.push(i);
  });
  const later = waiting.length > keep ? uploadOrder(waiting, count).slice(keep) : [];
  for (const i of later) flags[i] = null;
  try {
    work();
  } finally {
    for (const i of later) flags[i] = true;
  }
  return later;
}

/** Makes the empty texture as the planes' renderer would (so it keeps it), in this task. */
function makeTexture(volume: TextureVolume, glWindow: GlWindow): void {
  const texture = volume.vtkOpenGLTexture;
  const [width, height, depth] = volume.dimensions;
  texture.setOpenGLRenderWindow(glWindow);
  texture.enableUseHalfFloat?.(false);
  texture.setOglNorm16Ext(glWindow.getContext()?.getExtension('EXT_texture_norm16') ?? null);
  texture.resetFormatAndType();
  texture.setTextureParameters({ width, height, depth, numberOfComponents: 1, dataType: volume.dataType });
  texture.create3DFromRaw({ width, height, depth, numComps: 1, dataType: volume.dataType, data: null });
}

interface Viewport {
  hasVolumeId?(volumeId: string): boolean;
  render?(): void;
}

interface Implementation {
  renderViewportUsingCustomOrVtkPipeline(viewport: Viewport): unknown;
  getViewport?(id: string): unknown;
  _copyToOnscreenCanvas?(viewport: Viewport, source: unknown): unknown;
}

interface Filling {
  volume: TextureVolume;
  /** False until the texture is made and cleared: the volume's viewports wait. */
  ready: boolean;
  /** A render of the volume's viewports was asked for while they waited. */
  asked: boolean;
  /** The viewports that asked meanwhile, first first. */
  askers: Viewport[];
  again?: ReturnType<typeof setTimeout>;
  /** One of the volume's viewports has rendered in this task. */
  renderedNow: boolean;
  /** Renders put off to a later task, oldest first. */
  putOff: Viewport[];
  /** Ends the task's turn and asks again for the renders put off. */
  turn?: ReturnType<typeof setTimeout>;
}

const fillings = new Map<string, Filling>();
/** Each hooked engine implementation's own render, before the hook. */
const ownRender = new WeakMap<object, (viewport: Viewport) => unknown>();

const fillingFor = (viewport: Viewport) => {
  if (fillings.size === 0) return undefined; // every render passes here, stacks' too
  for (const f of fillings.values()) if (viewport.hasVolumeId?.(f.volume.volumeId)) return f;
  return undefined;
};

/** Slices still wait to be loaded or copied into the texture. */
const stillFilling = ({ volume }: Filling) =>
  volume.loadStatus?.loaded === false || volume.vtkOpenGLTexture.getUpdatedFrames().some(Boolean);

/**
 * Whether the viewport renders in this task. While the volume fills, its
 * viewports take turns, one a task, the one put off longest first: each
 * render waits for the rasterizer and copies a share, and the three planes
 * in one frame held the page. The others are asked for again after the task.
 */
function takesTurn(filling: Filling, viewport: Viewport, alive: (viewport: Viewport) => boolean): boolean {
  const first = filling.putOff[0];
  const turnTaken = filling.renderedNow || (first !== undefined && first !== viewport);
  if (turnTaken) {
    if (!filling.putOff.includes(viewport)) filling.putOff.push(viewport);
  } else {
    if (first === viewport) filling.putOff.shift();
    filling.renderedNow = true;
  }
  filling.turn ??= setTimeout(() => {
    filling.turn = undefined;
    filling.renderedNow = false;
    // a viewport gone meanwhile gives its turn up
    filling.putOff = fillings.get(filling.volume.volumeId) === filling ? filling.putOff.filter(alive) : [];
    for (const v of filling.putOff) v.render?.();
  }, 0);
  return !turnTaken;
}

/** Lets the engine's renders of a filling volume's viewports wait or copy one share each. */
function hookRenders(engine: object): void {
  hookEngineOnce(engine, 'MPR texture filling', ['renderViewportUsingCustomOrVtkPipeline'], fillInRenders);
}

function fillInRenders(implementation: Implementation): void {
  const render = implementation.renderViewportUsingCustomOrVtkPipeline.bind(implementation);
  ownRender.set(implementation, render);
  const alive = (viewport: Viewport) => {
    const id = (viewport as { id?: string }).id;
    return !implementation.getViewport || (id !== undefined && implementation.getViewport(id) === viewport);
  };
  implementation.renderViewportUsingCustomOrVtkPipeline = (viewport) => {
    const filling = fillingFor(viewport);
    if (!filling) return render(viewport);
    if (!filling.ready) {
      filling.asked = true;
      if (!filling.askers.includes(viewport)) filling.askers.push(viewport);
      return undefined;
    }
    if (stillFilling(filling) && !takesTurn(filling, viewport, alive)) return undefined;
    let result: unknown;
    const { volume } = filling;
    const later = withShare(volume.vtkOpenGLTexture, sliceShare(volume), volume.dimensions[2], () => (result = render(viewport)));
    if (later.length > 0) {
      // once this frame is over: the texture changed again, and the next render copies the next share
      clearTimeout(filling.again);
      filling.again = setTimeout(() => {
        const next = volume.vtkOpenGLTexture.getUpdatedFrames().findIndex(Boolean);
        if (fillings.get(volume.volumeId) !== filling || next < 0) return;
        volume.vtkOpenGLTexture.setUpdatedFrame(next);
        utilities.autoLoad(volume.volumeId);
      }, 0);
    }
    return result;
  };
}

/** Runs `work` with `object[key]` set to `value`, then puts back what was there (an own value or none). */
function withOverride<T extends object, K extends keyof T>(object: T, key: K, value: T[K], work: () => void): void {
  const own = Object.prototype.hasOwnProperty.call(object, key);
  const before = object[key];
  object[key] = value;
  try {
    work();
  } finally {
    if (own) object[key] = before;
    else delete object[key];
  }
}

/**
 * Draws the first plane that asked to render where nothing is seen: into one
 * pixel of the engine's WebGL canvas (the next render sets its own scissor
 * again), with no slice copied into the texture and nothing copied to the
 * screen. What the drawing leaves behind is what a first drawing leaves: the
 * compiled shaders.
 */
function drawUnseen(engine: object, filling: Filling, gl: WebGL2RenderingContext): void {
  const implementation = engineImplementation<Implementation>(engine);
  const render = ownRender.get(implementation);
  const viewport = filling.askers.find((v) => !implementation.getViewport || implementation.getViewport((v as { id?: string }).id ?? '') === v);
  if (!render || !viewport) return;
  const { volume } = filling;
  const scissor = gl.scissor.bind(gl);
  withOverride(gl, 'scissor', (x: number, y: number) => scissor(x, y, 1, 1), () =>
    withOverride(implementation, '_copyToOnscreenCanvas', () => undefined, () =>
      withShare(volume.vtkOpenGLTexture, 0, volume.dimensions[2], () => render(viewport)),
    ),
  );
}

/** After the next frame has been drawn (or a moment, where frames wait): the page answers in between. */
const afterNextFrame = () =>
  new Promise<void>((resolve) => {
    const fallback = setTimeout(resolve, 100);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        resolve();
      }, 0),
    );
  });

/**
 * Makes the volume's texture and clears it in tasks of their own while its
 * viewports wait, starts the volume's loading (`load`) in another, then lets
 * each of their renders copy one share of slices. Call before the volume's
 * viewports first render; the texture is made once `after` has settled (the
 * viewports take the volume meanwhile). `stopFilling` ends it.
 */
export async function fillInShares(
  engine: object,
  volume: TextureVolume,
  glWindow: GlWindow | undefined,
  load: () => void,
  after: Promise<unknown> = Promise.resolve(),
): Promise<void> {
  hookRenders(engine);
  const filling: Filling = { volume, ready: !glWindow, asked: false, askers: [], renderedNow: false, putOff: [] };
  fillings.set(volume.volumeId, filling);
  if (!glWindow) {
    load();
    return;
  }
  let loading = false;
  try {
    await after;
    await afterNextFrame();
    if (fillings.get(volume.volumeId) !== filling) return;
    makeTexture(volume, glWindow);
    await afterNextFrame();
    if (fillings.get(volume.volumeId) !== filling) return;
    const texture = volume.vtkOpenGLTexture;
    texture.setUpdatedFrame(Math.floor((volume.dimensions[2] - 1) / 2));
    withShare(texture, 1, volume.dimensions[2], () => texture.update3DFromRaw());
    await afterNextFrame();
    if (fillings.get(volume.volumeId) !== filling) return;
    // the images held in the cache all report at once: apart from the first render too
    loading = true;
    load();
    await afterNextFrame();
    const gl = glWindow.getContext();
    if (fillings.get(volume.volumeId) !== filling || !gl) return;
    drawUnseen(engine, filling, gl);
    await afterNextFrame();
  } catch {
    // the planes' first render makes the texture itself, as the library does
  } finally {
    if (!loading && fillings.get(volume.volumeId) === filling) load();
    filling.ready = true;
    filling.askers = [];
    if (filling.asked && fillings.get(volume.volumeId) === filling) utilities.autoLoad(volume.volumeId);
  }
}

export function stopFilling(volumeId: string): void {
  const filling = fillings.get(volumeId);
  if (filling) {
    clearTimeout(filling.again);
    clearTimeout(filling.turn);
    filling.putOff = [];
  }
  fillings.delete(volumeId);
}
