// The auto size tool on the left button: a press near a measurement's handle
// is left to that measurement; any other press measures the lesion under it.

import { BaseTool } from '@cornerstonejs/tools';
import { autoSize } from './autoSize';
import { pressTarget } from './pressTarget';
import { toolNotice } from '../toolNotice';

export class AutoSizeTool extends BaseTool {
  static toolName = 'AutoSize';

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps, { supportedInteractionTypes: ['Mouse', 'Touch'] } as never);
  }

  preMouseDownCallback(evt: unknown): boolean {
    const press = pressTarget(evt);
    if (!press) return false;
    toolNotice(autoSize(press.viewport, press.imageId, press.world));
    return true;
  }
}
