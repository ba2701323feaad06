// The 3D rendering is put on its canvas once the graphics have drawn it, not
// waited for. The engine draws every viewport in its WebGL context and copies
// the picture onto the viewport's own canvas at once; that copy waits until
// the rasterizer has finished, which for a volume rendering on a processor
// without a graphics chip takes seconds, with the page frozen meanwhile.
// Here the copy of a 3D rendering waits for a fence of the context instead,
// checked between the page's tasks; the "image rendered" event comes with
// the copy. Until then the context's picture is kept: another viewport's
// render first copies it (waiting, as before), and a new 3D render waits for
// it and then draws the latest camera. A picture whose context was resized
// meanwhile is gone: the viewport renders again instead. A 3D viewport with
// nothing in it yet (its volume comes in a task after the viewport) is not
// drawn.

import { Enums, utilities } from '@cornerstonejs/core';
import { hookEngineOnce } from '../imaging/engineHook';

interface RenderDetail {
  element?: HTMLElement;
}

interface Viewport {
  id: string;
  render(): void;
  getActors?(): unknown[];
}

interface Implementation {
  renderViewportUsingCustomOrVtkPipeline(viewport: Viewport): RenderDetail | undefined;
  _copyToOnscreenCanvas(viewport: Viewport, source: HTMLCanvasElement): RenderDetail | undefined;
  getViewport(id: string): unknown;
}

interface Waiting {
  viewport: Viewport;
  source: HTMLCanvasElement;
  gl: WebGL2RenderingContext;
  sync: WebGLSync;
  /** The context's size when the picture was drawn. */
  size: string;
  timer: ReturnType<typeof setTimeout>;
  /** A render of the viewport was asked for while the picture was still being drawn. */
  renderAgain: boolean;
}

/** How often a drawing under way is checked, in milliseconds. */
const checkEveryMs = 8;

const sizeOf = (canvas: HTMLCanvasElement) => `${canvas.width}x${canvas.height}`;

/**
 * Makes the engine copy the renders of the viewports that `deferred` picks
 * once their picture is drawn, from the page's later tasks.
 */
export function presentWhenDrawn(engine: object, deferred: (viewport: Viewport) => boolean): void {
  hookEngineOnce<Implementation>(engine, '3D copy when drawn', ['_copyToOnscreenCanvas', 'renderViewportUsingCustomOrVtkPipeline'], (implementation) =>
    copyWhenDrawn(implementation, deferred),
  );
}

function copyWhenDrawn(implementation: Implementation, deferred: (viewport: Viewport) => boolean): void {
  const copy = implementation._copyToOnscreenCanvas.bind(implementation);
  const render = implementation.renderViewportUsingCustomOrVtkPipeline.bind(implementation);
  let waiting: Waiting | undefined;

  /** Copies the waiting picture now (waiting for the rasterizer if it is not done) and announces it. */
  const finish = () => {
    const w = waiting;
    if (!w) return;
    waiting = undefined;
    clearTimeout(w.timer);
    w.gl.deleteSync(w.sync);
    if (implementation.getViewport(w.viewport.id) !== w.viewport) return; // the view has gone
    if (sizeOf(w.source) !== w.size) {
      w.viewport.render();
      return;
    }
    const detail = copy(w.viewport, w.source);
    if (detail?.element) utilities.triggerEvent(detail.element, Enums.Events.IMAGE_RENDERED, detail);
    if (w.renderAgain) w.viewport.render();
  };

  const check = () => {
    const w = waiting;
    if (!w) return;
    if (w.gl.clientWaitSync(w.sync, 0, 0) === w.gl.TIMEOUT_EXPIRED) w.timer = setTimeout(check, checkEveryMs);
    else finish();
  };

  implementation._copyToOnscreenCanvas = (viewport, source) => {
    const gl = deferred(viewport) ? (source.getContext('webgl2') as WebGL2RenderingContext | null) : null;
    const sync = gl?.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!gl || !sync) return copy(viewport, source);
    gl.flush();
    waiting = { viewport, source, gl, sync, size: sizeOf(source), timer: setTimeout(check, checkEveryMs), renderAgain: false };
    return undefined;
  };

  implementation.renderViewportUsingCustomOrVtkPipeline = (viewport) => {
    if (viewport.getActors?.().length === 0 && deferred(viewport)) return undefined;
    if (waiting?.viewport === viewport) {
      waiting.renderAgain = true;
      return undefined;
    }
    finish();
    return render(viewport);
  };
}
