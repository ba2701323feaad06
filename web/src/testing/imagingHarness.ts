// The script of the imaging test page: the page's own engine, registry and
// view operations, driven by the browser and program tests and benchmarks
// (decoded pixels, drawn pixels, transfer syntaxes, timings). It offers
// nothing that a script of the page could not do.

import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import { Enums, eventTarget, getRenderingCapabilities, utilities as coreUtilities } from '@cornerstonejs/core';
import { annotation as annotations, Enums as ToolEnums } from '@cornerstonejs/tools';
import { admitDicomFile } from '../registry/admit';
import { originalBytes } from '../registry/originals';
import { refreshViewportOverlays, setOverlaysShown } from '../registry/overlays';
import { ToolGroupManager } from '@cornerstonejs/tools';
import { SeriesThumb } from '../grid/SeriesThumb';
import { ViewportCell } from '../cell/ViewportCell';
import { dragMode } from '../viewport/dragMode';
import {
  disableStackViewport,
  displayStack,
  displayedViewports,
  enableStackViewport,
  reloadStack,
  stackLoading,
  existingEngine,
  initImaging,
  resizeViewports,
  setStackPresentation,
  stackToolGroupId,
  teardownImaging,
} from '../imaging';
import type { StackPresentation, StackViewport } from '../imaging';
import { applyFilter } from '../viewport/filters';
import { flipView, invertView, resetView, rotateView } from '../viewport/viewOps';
import { currentWindow, setWindow } from '../viewport/windowing';
import { panBy, zoomBy } from '../viewport/zoomPan';
import { markersOf } from '../viewport/orientationMarkers';
import { linkViewports } from '../sync/synchronisers';
import { benchCtSlice, syntheticDicom } from './syntheticDicom';
import { fakeWorkerHarness } from './fakeWorkers';
import { canvasBlob, encodeInWorker } from '../export/encodePicture';
import { Mp4Writer } from '../video/mp4Writer';
import { encoderCodec } from '../video/settings';
import { probeVideoSupport } from '../video/support';
import { withoutClockTimes } from './mp4ClockTimes';
import './mprBench';
import type { SyntheticImage } from './syntheticDicom';

const viewports = new Map<string, StackViewport>();
/** Grid cells made by `cell`, by viewport id. */
const cellRoots = new Map<string, Root>();

// Where the page's workers come from, and what the content security policy refused.
const workerUrls: string[] = [];
const violations: string[] = [];
const NativeWorker = window.Worker;
window.Worker = class extends NativeWorker {
  constructor(url: string | URL, options?: WorkerOptions) {
    workerUrls.push(String(url));
    super(url, options);
  }
};
document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));

let completed = 0;
let counting = false;

function viewportOf(id: string): StackViewport {
  const viewport = viewports.get(id);
  if (!viewport) throw new Error(`no viewport ${id}`);
  return viewport;
}

/** Resolves at the next render of the viewport (or after 5 s). */
function nextRender(viewport: StackViewport): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      viewport.element.removeEventListener(Enums.Events.IMAGE_RENDERED, done);
      resolve();
    };
    const timer = setTimeout(done, 5000);
    viewport.element.addEventListener(Enums.Events.IMAGE_RENDERED, done);
  });
}

function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

function fromBase64(text: string): Uint8Array {
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
  return out;
}

type Operation = (viewport: StackViewport, ...args: never[]) => void;

const operations: Record<string, Operation> = {
  setWindow: setWindow as Operation,
  invert: invertView as Operation,
  rotate: rotateView as Operation,
  flip: flipView as Operation,
  reset: resetView as Operation,
  zoomBy: zoomBy as Operation,
  panBy: panBy as Operation,
  filter: applyFilter as Operation,
  nearest: ((viewport: StackViewport) => viewport.setProperties({ interpolationType: Enums.InterpolationType.NEAREST })) as Operation,
  render: () => {},
};

function ensureViewport(id: string, width: number, height: number): StackViewport {
  let viewport = viewports.get(id);
  if (!viewport) {
    const element = document.createElement('div');
    element.style.width = `${width}px`;
    element.style.height = `${height}px`;
    document.getElementById('root')!.appendChild(element);
    viewport = enableStackViewport(element, id);
    viewports.set(id, viewport);
  }
  return viewport;
}

async function admit(name: string, bytes: Uint8Array) {
  // Every file is new here: the fixtures of one image in many transfer
  // syntaxes share its SOP Instance UID.
  const result = await admitDicomFile({ name, data: bytes }, () => true);
  if (typeof result !== 'object') return { refused: result ?? 'nothing' };
  return { imageIds: 'imageIds' in result ? result.imageIds : [], sopUID: result.sopUID, kind: result.kind ?? 'image' };
}

const harness = {
  ...fakeWorkerHarness,
  init() {
    if (!counting) eventTarget.addEventListener(ToolEnums.Events.ANNOTATION_COMPLETED, () => completed++);
    counting = true;
    initImaging();
    return true;
  },
  origins: () => ({ page: `${location.protocol}//${location.host}/`, workers: [...workerUrls], violations: [...violations] }),
  /** Runs a side-button drag: `moves` are [canvas x, canvas y, dx, dy]. */
  async drag(id: string, choice: string, start: [number, number], moves: Array<[number, number, number, number]>) {
    const viewport = viewportOf(id);
    const before = completed;
    const drag = dragMode(viewport, choice, start);
    for (const [x, y, dx, dy] of moves) drag?.move([x, y], dx, dy);
    drag?.end();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const lengths = (annotations.state.getAnnotations('Length', viewport.element) ?? []).map((a) => a.data.handles?.points?.length ?? 0);
    return {
      started: drag !== undefined,
      lengths,
      completed: completed - before,
      window: currentWindow(viewport) ?? null,
      zoom: viewport.getZoom(),
      index: viewport.getCurrentImageIdIndex(),
    };
  },
  /**
   * Gives a grid cell (made at the first call, 64 × 64) the series `key` with
   * these image ids, as the grid does when its entry changes; resolves once
   * the cell's viewport holds exactly these ids and has drawn them.
   */
  async cell(id: string, key: string, imageIds: string[], start = 0) {
    let root = cellRoots.get(id);
    if (!root) {
      const host = document.createElement('div');
      host.style.cssText = 'display: grid; width: 64px; height: 64px';
      document.getElementById('root')!.appendChild(host);
      root = createRoot(host);
      cellRoots.set(id, root);
    }
    const noop = () => {};
    const series = { key, number: 1, description: key, modality: 'MR', thickness: 1, imageIds, start };
    const errors: string[] = [];
    root.render(
      createElement(ViewportCell, {
        index: 0,
        viewportId: id,
        series,
        active: true,
        multi: false,
        otherPatient: false,
        place: '1 / 1',
        onViewport: (_index: number, viewport: StackViewport | undefined) => void (viewport ? viewports.set(id, viewport) : viewports.delete(id)),
        onError: (text: string) => void errors.push(text),
        ...Object.fromEntries(['onImage', 'onActivate', 'onMenu', 'onMaximize', 'onWindow', 'onDsa', 'onCineFps', 'onCineStop'].map((n) => [n, noop])),
      } as never),
    );
    const holds = () => {
      const viewport = viewports.get(id);
      const ids = viewport?.getImageIds() ?? [];
      return !!viewport && displayedViewports.has(viewport) && !stackLoading(viewport) && ids.length === imageIds.length && ids.every((v, i) => v === imageIds[i]);
    };
    const deadline = performance.now() + 10000;
    while (!holds() && errors.length === 0 && performance.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
    const viewport = viewports.get(id);
    if (viewport) {
      const rendered = nextRender(viewport);
      viewport.render();
      await rendered;
    }
    return { errors, shown: holds() };
  },
  /** Draws a series thumbnail and waits until it is drawn. */
  async thumb(imageIds: string[]) {
    const host = document.createElement('div');
    document.getElementById('root')!.appendChild(host);
    const root = createRoot(host);
    root.render(createElement(SeriesThumb, { imageIds }));
    // Under load the thumbnail can take a while: wait until its canvas has
    // its size and something drawn on it, or the deadline passes.
    const deadline = performance.now() + 15000;
    let canvas: HTMLCanvasElement | null = null;
    const painted = (c: HTMLCanvasElement | null) => {
      const data = c?.getContext('2d')?.getImageData(0, 0, c.width, c.height).data;
      return !!data && data.some((v, i) => i % 4 !== 3 && v > 0);
    };
    while (performance.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      canvas = host.querySelector('canvas');
      if (canvas && canvas.width === 256 && painted(canvas)) break;
    }
    const result = { image: canvas?.dataset.image ?? null, filter: canvas?.style.filter ?? null, width: canvas?.width ?? 0, drawn: painted(canvas) };
    root.unmount();
    host.remove();
    return result;
  },
  capabilities() {
    const caps = getRenderingCapabilities();
    const probe = document.createElement('canvas').getContext('webgl2');
    return {
      ...caps,
      floatLinearExtension: !!probe?.getExtension('OES_texture_float_linear'),
      norm16Extension: !!probe?.getExtension('EXT_texture_norm16'),
      sharedArrayBuffer: typeof SharedArrayBuffer !== 'undefined',
      devicePixelRatio: window.devicePixelRatio,
    };
  },
  admit,
  admitBase64: (name: string, data: string) => admit(name, fromBase64(data)),
  synthetic: (image: SyntheticImage & { pixels: number[]; signed?: boolean }) =>
    admit('synthetic.dcm', syntheticDicom({ ...image, pixels: image.signed ? Int16Array.from(image.pixels) : Uint16Array.from(image.pixels) })),
  async show(id: string, imageIds: string[], start = 0, width = 256, height = 256): Promise<string | null> {
    const viewport = ensureViewport(id, width, height);
    try {
      const rendered = nextRender(viewport);
      await displayStack(viewport, imageIds, start);
      await rendered;
      return null;
    } catch (error) {
      return String((error as Error)?.message ?? error);
    }
  },
  /** The decoded (modality-scaled) pixels of the current image. */
  decoded(id: string) {
    const image = viewportOf(id).getCornerstoneImage();
    return { rows: image.rows, columns: image.columns, min: image.minPixelValue, max: image.maxPixelValue, pixels: Array.from(image.getPixelData()) };
  },
  /** The drawn picture: the red channel of the viewport's canvas, row by row. */
  drawn(id: string) {
    const canvas = viewportOf(id).canvas;
    const context = canvas.getContext('2d')!;
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    const red: number[] = [];
    for (let i = 0; i < data.length; i += 4) red.push(data[i]);
    return { width: canvas.width, height: canvas.height, red };
  },
  /** The drawn picture with all three colours: red, green, blue of each pixel, row by row. */
  drawnColour(id: string) {
    const canvas = viewportOf(id).canvas;
    const { data } = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height);
    return { width: canvas.width, height: canvas.height, rgb: Array.from(data).filter((_, i) => i % 4 !== 3) };
  },
  /** The path that draws the stack viewports made from now on (none: the page's own choice). */
  present(path: StackPresentation | null) {
    setStackPresentation(path ?? undefined);
    return true;
  },
  async op(id: string, name: string, ...args: unknown[]) {
    const viewport = viewportOf(id);
    const rendered = nextRender(viewport);
    (operations[name] as (viewport: StackViewport, ...rest: unknown[]) => void)(viewport, ...args);
    viewport.render();
    await rendered;
    return { window: currentWindow(viewport) ?? null, properties: viewport.getProperties(), presentation: viewport.getViewPresentation() };
  },
  async overlays(shown: boolean) {
    setOverlaysShown(shown);
    const waits = [...viewports.values()].map((viewport) => {
      const rendered = nextRender(viewport);
      refreshViewportOverlays(viewport as never);
      viewport.render();
      return rendered;
    });
    await Promise.all(waits);
    return true;
  },
  async original(imageId: string): Promise<string | null> {
    const bytes = await originalBytes(imageId);
    return bytes ? toBase64(bytes) : null;
  },
  engineViewports: () => existingEngine()?.getViewports().map((v) => v.id) ?? [],
  presentation: (id: string) => viewportOf(id).getViewPresentation(),
  async reload(id: string) {
    const viewport = viewportOf(id);
    const rendered = nextRender(viewport);
    await reloadStack(viewport);
    await rendered;
    return { window: currentWindow(viewport) ?? null, presentation: viewport.getViewPresentation() };
  },
  state(id: string) {
    const viewport = viewportOf(id);
    return { index: viewport.getCurrentImageIdIndex(), count: viewport.getImageIds().length, imageId: viewport.getCurrentImageId() };
  },
  /** Resizes a viewport's element and lets the engine follow (one animation frame later). */
  async resize(id: string, width: number, height: number) {
    const viewport = viewportOf(id);
    viewport.element.style.width = `${width}px`;
    viewport.element.style.height = `${height}px`;
    resizeViewports();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return { canvas: [viewport.canvas.width, viewport.canvas.height], presentation: viewport.getViewPresentation() };
  },
  /** Close All: every viewport and the tool group gone. */
  teardown() {
    teardownImaging();
    for (const [id, viewport] of viewports) {
      viewport.element.remove();
      viewports.delete(id);
    }
    return existingEngine()?.getViewports().length ?? 0;
  },
  disable(id: string) {
    disableStackViewport(id);
    viewports.get(id)?.element.remove();
    viewports.delete(id);
  },
  toolGroupViewports: () => ToolGroupManager.getToolGroup(stackToolGroupId)?.getViewportIds() ?? null,
  /** The orientation letters at the four edges. */
  markers: (id: string) => markersOf(viewportOf(id)) ?? null,
  /**
   * A short H.264 video of moving stripes put into an MP4 twice from the same
   * encoded frames: by the MP4 writer on this thread, as the library takes
   * them, and by the page's writer worker. Both files as base64 (null where
   * H.264 cannot be encoded). The writers stamp the wall clock's second they
   * were made into the file, which may differ between the two: those times
   * are zeroed.
   */
  async mp4BothWays(frames: number) {
    if (!(await probeVideoSupport())) return null;
    const width = 160;
    const height = 120;
    const chunks: [EncodedVideoChunk, EncodedVideoChunkMetadata | undefined][] = [];
    const encoder = new VideoEncoder({ output: (chunk, meta) => chunks.push([chunk, meta]), error: () => {} });
    encoder.configure({ codec: encoderCodec, width, height, framerate: 15, bitrate: 2_000_000 });
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext('2d')!;
    for (let k = 0; k < frames; k++) {
      for (let x = 0; x < width; x += 8) {
        g.fillStyle = `rgb(${(x * 3 + k * 20) % 256}, ${(x + k * 7) % 256}, 90)`;
        g.fillRect(x, 0, 8, height);
      }
      const frame = new VideoFrame(canvas, { timestamp: Math.round((k * 1_000_000) / 15), duration: Math.round(1_000_000 / 15) });
      encoder.encode(frame, { keyFrame: k % 30 === 0 });
      frame.close();
    }
    await encoder.flush();
    encoder.close();
    const { ArrayBufferTarget, Muxer } = await import('mp4-muxer');
    const here = new Muxer({ target: new ArrayBufferTarget(), video: { codec: 'avc', width, height, frameRate: 15 }, fastStart: 'in-memory' });
    const writer = new Mp4Writer(width, height, 15);
    for (const [chunk, meta] of chunks) {
      here.addVideoChunk(chunk, meta);
      writer.add(chunk, meta);
    }
    here.finalize();
    const base64 = (bytes: Uint8Array) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    };
    try {
      const mine = new Uint8Array(here.target.buffer);
      const theirs = await writer.finish();
      return { frames: chunks.length, here: base64(withoutClockTimes(mine)), worker: base64(withoutClockTimes(theirs)) };
    } finally {
      writer.close();
    }
  },
  /**
   * A picture (colour ramps, a disc and text) of the given size encoded as
   * `type` by the export's worker and by the canvas itself: both files as
   * base64, and the workers started meanwhile.
   */
  async encodedPicture(type: string, quality: number | undefined, width: number, height: number) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext('2d')!;
    const image = g.createImageData(width, height);
    for (let i = 0; i < width * height; i++) image.data.set([i % 251, (i >> 3) % 256, (i * 7) % 253, 255], i * 4);
    g.putImageData(image, 0, 0);
    g.fillStyle = '#ffe680';
    g.beginPath();
    g.arc(width / 2, height / 2, Math.min(width, height) / 4, 0, Math.PI * 2);
    g.fill();
    g.font = '600 20px sans-serif';
    g.fillText('R L ภาพ', 10, 30);
    const base64 = async (blob: Blob) => {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return { type: blob.type, data: btoa(text) };
    };
    const workersBefore = workerUrls.length;
    const encoded = await base64(await encodeInWorker(canvas, type, quality));
    const workers = workerUrls.slice(workersBefore);
    return { encoded, own: await base64(await canvasBlob(canvas, type, quality)), workers };
  },
  /** This window's synchronisers for these viewports. */
  link: (ids: string[], slice: boolean, voi: boolean) => linkViewports(ids, slice, voi),
  /** Scrolls a viewport as the wheel does and waits for the synchronisers to follow. */
  async scroll(id: string, delta: number) {
    coreUtilities.scroll(viewportOf(id), { delta });
    await new Promise((resolve) => setTimeout(resolve, 300));
    return true;
  },
  viewport: (id: string) => viewports.get(id),

  /**
   * Benchmark: generates a CT of `slices` slices (size × size, 16-bit),
   * then times handing it to the page until the first image is drawn, and
   * the scroll rate through the stack (first pass, then again from cache).
   */
  async bench(slices = 500, size = 512) {
    const files: Uint8Array[] = [];
    for (let i = 0; i < slices; i++) {
      files.push(benchCtSlice(i, size, '2.25.77.1'));
    }
    const target = ensureViewport('bench', 512, 512);
    const t0 = performance.now();
    const records = await Promise.all(files.map((file, i) => admit(`ct${i}.dcm`, file)));
    const admitted = performance.now();
    const imageIds = records.map((r) => ('imageIds' in r ? r.imageIds![0] : '')).filter(Boolean);
    const firstRender = nextRender(target);
    await displayStack(target, imageIds, 0);
    await firstRender;
    const firstDrawn = performance.now();
    const pass = async () => {
      const start = performance.now();
      for (let i = 1; i < imageIds.length; i++) {
        const rendered = nextRender(target);
        await target.setImageIdIndex(i);
        await rendered;
      }
      return (imageIds.length - 1) / ((performance.now() - start) / 1000);
    };
    const coldFps = await pass();
    await target.setImageIdIndex(0);
    const warmFps = await pass();
    return {
      slices: imageIds.length,
      admitMs: admitted - t0,
      firstImageMs: firstDrawn - t0,
      displayMs: firstDrawn - admitted,
      coldFps,
      warmFps,
      hardwareConcurrency: navigator.hardwareConcurrency,
    };
  },
};

(window as unknown as { __imaging: typeof harness }).__imaging = harness;
