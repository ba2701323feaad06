// Which path draws the grid's stack images. With a graphics processor,
// WebGL. Where the program's OpenGL is a software rasterizer (it says so in
// the window's identity), WebGL costs tens of milliseconds a frame on the
// processor, shared with everything else, and scrolling falls far behind the
// wheel; there every stack viewport whose image the 2D canvas draws exactly
// (`drawsOnCpu`) is drawn on it, and WebGL keeps the rest (filters, colour
// maps, overlays of other actors) and every MPR and 3D view.

import type { Types } from '@cornerstonejs/core';
import { drawOnCpu, drawsOnCpu, forgetDrawing } from './cpuDrawing';
import { hookEngineOnce } from './engineHook';

export type StackPresentation = 'canvas' | 'webgl';

type Viewport = Types.IStackViewport & { sWidth: number; sHeight: number };

interface RenderDetail {
  element: HTMLDivElement;
  suppressEvents?: boolean;
  viewportId: string;
  renderingEngineId: string;
  viewportStatus: unknown;
}

interface EngineImplementation {
  renderViewportUsingCustomOrVtkPipeline(viewport: unknown): RenderDetail | undefined;
}

/** Below this many device pixels the engine draws nothing (as its own render does). */
const smallestViewport = 2;

let chosen: StackPresentation | undefined;

function fromIdentity(): StackPresentation {
  const rendering = typeof window !== 'undefined' ? window.__QMX__?.rendering : undefined;
  return rendering === 'software' ? 'canvas' : 'webgl';
}

/** The path of this page: from the program's word on its OpenGL, unless set. */
export function stackPresentation(): StackPresentation {
  return chosen ?? fromIdentity();
}

/** Sets the path of the stack viewports enabled from now on (tests and comparisons); none goes back to the program's word. */
export function setStackPresentation(path: StackPresentation | undefined): void {
  chosen = path;
}

/** Viewports that the 2D canvas draws whenever their image allows it. */
const onCanvas = new WeakSet<object>();

/**
 * The image actor each canvas-drawn viewport last had drawn by WebGL. The
 * renderer's objects of an actor expect to have been drawn once before they
 * are released (a new stack replaces the actor), so every new actor is
 * drawn by WebGL once, under the canvas's own drawing of the same frame: the
 * picture is always the canvas's.
 */
const drawnByWebGl = new WeakMap<object, unknown>();

function actorOf(viewport: Viewport): unknown {
  return viewport.getDefaultActor()?.actor;
}

/** Draws this stack viewport on the 2D canvas from now on, where its image allows it. */
export function presentOnCanvas(viewport: Types.IStackViewport): void {
  onCanvas.add(viewport);
}

/**
 * Puts the canvas drawing into the engine's render of each viewport: a
 * viewport presented on the canvas whose image it draws exactly is drawn
 * there; every other render goes on as before.
 */
export function hookCanvasDrawing(engine: object): void {
  hookEngineOnce(engine, 'canvas drawing', ['renderViewportUsingCustomOrVtkPipeline'], drawOnCanvasWhereItCan);
}

function drawOnCanvasWhereItCan(implementation: EngineImplementation): void {
  const render = implementation.renderViewportUsingCustomOrVtkPipeline.bind(implementation);
  implementation.renderViewportUsingCustomOrVtkPipeline = (viewport: unknown) => {
    const vp = viewport as Viewport;
    if (!onCanvas.has(vp) || !drawsOnCpu(vp)) {
      forgetDrawing(vp);
      return render(viewport);
    }
    if (vp.canvas.clientWidth === 0 || vp.canvas.clientHeight === 0) return undefined;
    if (vp.sWidth < smallestViewport || vp.sHeight < smallestViewport) return undefined;
    if (drawnByWebGl.get(vp) !== actorOf(vp)) {
      drawnByWebGl.set(vp, actorOf(vp));
      render(viewport);
      forgetDrawing(vp);
    }
    drawOnCpu(vp);
    const { element, id, renderingEngineId, suppressEvents, viewportStatus } = vp as unknown as {
      element: HTMLDivElement;
      id: string;
      renderingEngineId: string;
      suppressEvents?: boolean;
      viewportStatus: unknown;
    };
    return { element, suppressEvents, viewportId: id, renderingEngineId, viewportStatus };
  };
}
