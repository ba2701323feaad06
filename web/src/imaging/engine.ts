// The page's one rendering engine (`qmx-engine`), its stack tool group
// (`qmx-tools`), and the stack viewports of the grid: enabled when a cell's
// element is mounted, disabled when it is unmounted, all disabled again at
// Close All (`teardownImaging`), after which fresh viewports join a newly
// built tool group.

import { Enums, getRenderingEngine, RenderingEngine } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { SynchronizerManager, ToolGroupManager } from '@cornerstonejs/tools';
import type { Types as ToolTypes } from '@cornerstonejs/tools';
import { crossReferenceToolName, engineId, stackToolGroupId, syncIds } from './constants';
import { displayedViewports } from './displayed';
import { needsNearestSampling } from './exactSampling';
import { imagingHooks } from './imagingHooks';
import { initImaging } from './initImaging';
import { stopPrefetch } from './stackPrefetch';
import { watchPixelRatio } from './pixelRatio';
import { hookCanvasDrawing, presentOnCanvas, stackPresentation } from './presentation';
import { destroyToolGroupFully } from './toolGroupRelease';

export type StackViewport = Types.IStackViewport;

/** The engine when it exists, without creating it. */
export function existingEngine(): RenderingEngine | undefined {
  return getRenderingEngine(engineId) as RenderingEngine | undefined;
}

/** Resizes the engine at once, keeping every camera. */
export function resizeEngineNow(): void {
  existingEngine()?.resize(true, true);
}

/** The engine `qmx-engine`; the first call sets imaging up and creates it. */
export function getEngine(): RenderingEngine {
  initImaging();
  const existing = existingEngine();
  if (existing) return existing;
  watchPixelRatio(resizeEngineNow);
  const engine = new RenderingEngine(engineId);
  hookCanvasDrawing(engine);
  // The sampling check makes a WebGL context of its own, tens of milliseconds
  // on a software rasterizer: it is done after the engine's set-up rather
  // than when the first image is shown.
  setTimeout(needsNearestSampling, 0);
  return engine;
}

/**
 * Runs `make` at once when the engine exists, else once the window's picture
 * has been drawn: the first viewport of a page sets the engine up (a WebGL
 * context and its shaders, hundreds of milliseconds on a software
 * rasterizer), and neither the frame of the window nor the page's first
 * requests need to wait for it. Gives the function that cancels a run that
 * has not happened yet.
 */
export function whenEngineMayStart(make: () => void): () => void {
  if (existingEngine()) {
    make();
    return () => {};
  }
  let cancelled = false;
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (!cancelled) make();
    }, 0),
  );
  return () => {
    cancelled = true;
  };
}

/** The tool group `qmx-tools`, created and set up by the tools when it does not exist. */
export function getStackToolGroup(): ToolTypes.IToolGroup {
  const existing = ToolGroupManager.getToolGroup(stackToolGroupId);
  if (existing) return existing;
  const group = ToolGroupManager.createToolGroup(stackToolGroupId);
  if (!group) throw new Error(`cannot create the tool group ${stackToolGroupId}`);
  imagingHooks().setupStackTools(group);
  return group;
}

/**
 * Makes the element a stack viewport with a black background in `qmx-tools`,
 * drawn on the 2D canvas where this page presents stacks so.
 */
export function enableStackViewport(element: HTMLDivElement, viewportId: string): StackViewport {
  const engine = getEngine();
  engine.enableElement({
    viewportId,
    element,
    type: Enums.ViewportType.STACK,
    defaultOptions: { background: [0, 0, 0] },
  });
  const viewport = engine.getViewport(viewportId) as StackViewport;
  if (stackPresentation() === 'canvas') presentOnCanvas(viewport);
  getStackToolGroup().addViewport(viewportId, engineId);
  return viewport;
}

export function stopStackPrefetch(viewport: StackViewport): void {
  stopPrefetch(viewport.element);
}

/** Takes a grid viewport out of the synchronisers and the tool group and disables it. */
export function disableStackViewport(viewportId: string): void {
  const engine = existingEngine();
  const viewport = engine?.getViewport(viewportId) as StackViewport | undefined;
  if (!engine || !viewport) return;
  stopPrefetch(viewport.element);
  const ref = { renderingEngineId: engineId, viewportId };
  for (const id of syncIds) SynchronizerManager.getSynchronizer(id)?.remove(ref);
  ToolGroupManager.getToolGroup(stackToolGroupId)?.removeViewports(engineId, viewportId);
  displayedViewports.delete(viewport);
  engine.disableElement(viewportId);
}

/**
 * Draws the cross-reference lines of the source viewport in every other
 * viewport of `qmx-tools`, or switches them off; then renders.
 */
export function showReferenceLines(on: boolean, sourceViewportId?: string): void {
  const group = ToolGroupManager.getToolGroup(stackToolGroupId);
  if (group?.hasTool(crossReferenceToolName)) {
    if (on && sourceViewportId) {
      group.setToolConfiguration(crossReferenceToolName, { sourceViewportId });
      group.setToolEnabled(crossReferenceToolName);
    } else {
      group.setToolDisabled(crossReferenceToolName);
    }
  }
  existingEngine()?.render();
}

/** Close All: synchronisers and tool group gone, every viewport disabled; the engine stays. */
export function teardownImaging(): void {
  for (const id of syncIds) {
    if (SynchronizerManager.getSynchronizer(id)) SynchronizerManager.destroySynchronizer(id);
  }
  destroyToolGroupFully(stackToolGroupId);
  const engine = existingEngine();
  if (!engine) return;
  for (const viewport of engine.getViewports()) {
    stopPrefetch(viewport.element);
    engine.disableElement(viewport.id);
  }
  displayedViewports.clear();
}
