// Pixel lookups on a viewport's displayed image through its image data's
// own transforms: pixel centres at integer indices, each axis with its own
// spacing.

import type { Types } from '@cornerstonejs/core';

type Viewport = Types.IStackViewport;
type ImageData = { worldToIndex(p: number[]): number[]; indexToWorld(p: number[]): number[]; getSpacing(): number[] };

function imageDataOf(viewport: Viewport): ImageData | undefined {
  return (viewport.getImageData?.() as unknown as { imageData?: ImageData } | undefined)?.imageData;
}

export function imageIndexAt(viewport: Viewport, world: number[]): [number, number] | undefined {
  const data = imageDataOf(viewport);
  if (!data) return undefined;
  const [x, y] = data.worldToIndex([...world]);
  return Number.isFinite(x) && Number.isFinite(y) ? [x, y] : undefined;
}

export function worldAtIndex(viewport: Viewport, [x, y]: [number, number]): number[] | undefined {
  const data = imageDataOf(viewport);
  if (!data) return undefined;
  const world = data.indexToWorld([x, y, 0]);
  return Number.isFinite(world[0]) ? [...world] : undefined;
}

export function imageSpacing(viewport: Viewport): [number, number] {
  const spacing = imageDataOf(viewport)?.getSpacing?.() ?? [];
  return [spacing[0] || 1, spacing[1] || 1];
}
