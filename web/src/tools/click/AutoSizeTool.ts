// The auto size tool on the left button: a press near a measurement's handle
// is left to that measurement; any other press measures the lesion under it.

import { getEnabledElement } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { BaseTool } from '@cornerstonejs/tools';
import { autoSize } from './autoSize';
import { nearHandle } from './nearHandle';
import { toolNotice } from '../toolNotice';

type Press = { detail: { element: HTMLDivElement; currentPoints: { canvas: [number, number]; world: number[] } } };

export class AutoSizeTool extends BaseTool {
  static toolName = 'AutoSize';

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps, { supportedInteractionTypes: ['Mouse', 'Touch'] } as never);
  }

  preMouseDownCallback(evt: unknown): boolean {
    const { element, currentPoints } = (evt as Press).detail;
    const viewport = getEnabledElement(element)?.viewport as Types.IStackViewport | undefined;
    const imageId = viewport?.getCurrentImageId?.();
    if (!viewport || !imageId) return false;
    if (nearHandle(viewport, imageId, currentPoints.canvas)) return false;
    toolNotice(autoSize(viewport, imageId, currentPoints.world));
    return true;
  }
}
