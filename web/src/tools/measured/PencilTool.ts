// A free-hand mark without numbers.

import { PlanarFreehandROITool } from '@cornerstonejs/tools';
import { pageDefaults } from './targets';

export class PencilTool extends PlanarFreehandROITool {
  static toolName = 'Pencil';

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps);
    pageDefaults(this as never, { calculateStats: false }, toolProps);
  }
}
