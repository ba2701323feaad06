// The probe that always finds its value: in a stack the library looks the
// voxel up at the stack index, where the image data of one slice has none;
// the value is read at slice 0 of the target's voxel data instead.

import { ProbeTool } from '@cornerstonejs/tools';
import { probeTextLines } from '../../measure/format';
import { pageDefaults } from './targets';
import type { TargetImage } from './targets';

type Annotation = { data: { cachedStats: Record<string, Record<string, unknown> | undefined> } };

export class ValueProbeTool extends ProbeTool {
  static toolName = 'Probe';

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps);
    pageDefaults(this as never, { getTextLines: probeTextLines }, toolProps);
  }

  _calculateCachedStats(annotation: unknown, renderingEngine: unknown, enabledElement: unknown, changeType?: unknown) {
    const stats = super._calculateCachedStats(annotation as never, renderingEngine as never, enabledElement as never, changeType as never);
    const { cachedStats } = (annotation as Annotation).data;
    for (const [targetId, entry] of Object.entries(cachedStats)) {
      if (!targetId.startsWith('imageId:') || !entry || entry.value !== undefined || !Array.isArray(entry.index)) continue;
      const image = this.getTargetImageData(targetId) as TargetImage | undefined;
      const [i, j] = entry.index as number[];
      const value = image?.voxelManager?.getAtIJK?.(i, j, 0);
      if (typeof value === 'number') entry.value = value;
    }
    return stats;
  }
}
