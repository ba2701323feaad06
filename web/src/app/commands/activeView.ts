// The viewport the commands act on: the active cell's stack viewport.

import type { Types } from '@cornerstonejs/core';
import type { AppCtx } from '../flows/context';

export type Viewport = Types.IStackViewport;

export function hasImages(viewport: Viewport | undefined): viewport is Viewport {
  return !!viewport && viewport.getImageIds().length > 0;
}

/** The active cell's viewport, with images or not. */
export function activeViewport(ctx: AppCtx): Viewport | undefined {
  return ctx.store.held.viewports.get(ctx.store.state.active) as Viewport | undefined;
}

/** The active cell's viewport when it shows images. */
export function activeImageViewport(ctx: AppCtx): Viewport | undefined {
  const viewport = activeViewport(ctx);
  return hasImages(viewport) ? viewport : undefined;
}

/** Every cell's viewport. */
export function cellViewports(ctx: AppCtx): Viewport[] {
  return [...ctx.store.held.viewports.values()] as Viewport[];
}

/** The modality of the active cell's series ("" without one). */
export function activeModality(ctx: AppCtx): string {
  return ctx.store.state.cells[ctx.store.state.active]?.modality ?? '';
}
