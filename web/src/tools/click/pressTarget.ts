// The press a click tool takes: on a viewport with an image, away from the
// handles of existing measurements (those presses drag the measurement).

import { getEnabledElement } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { nearHandle } from './nearHandle';

type Press = { detail: { element: HTMLDivElement; currentPoints: { canvas: [number, number]; world: Types.Point3 } } };

export interface PressTarget {
  viewport: Types.IStackViewport;
  imageId: string;
  world: Types.Point3;
}

/** The viewport, image and world point of a press the tool takes; undefined when it leaves it. */
export function pressTarget(evt: unknown): PressTarget | undefined {
  const { element, currentPoints } = (evt as Press).detail;
  const viewport = getEnabledElement(element)?.viewport as Types.IStackViewport | undefined;
  const imageId = viewport?.getCurrentImageId?.();
  if (!viewport || !imageId || nearHandle(viewport, imageId, currentPoints.canvas)) return undefined;
  return { viewport, imageId, world: [...currentPoints.world] as Types.Point3 };
}
