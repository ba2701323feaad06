// Cardiothoracic ratio: two lines drawn as a Cobb angle; the heart width
// measured along the thorax line over the thorax width.

import { CobbAngleTool } from '@cornerstonejs/tools';
import { ctrTextLines } from '../../measure/format';
import { cardiothoracicRatio } from '../../measure/geometry';
import { baseImageId } from '../../registry/imageIds';
import { imaging } from '../../registry/imaging';
import { pageDefaults, tinyAngle } from './targets';

type Annotation = { data: { handles: { points: number[][] }; cachedStats: Record<string, Record<string, unknown>> }; metadata: { referencedImageId?: string } };

function viewPosition(imageId: string | undefined): string {
  if (!imageId) return '';
  const natural = imaging().naturalized(baseImageId(imageId)) as { ViewPosition?: unknown } | undefined;
  const value = natural?.ViewPosition;
  return (Array.isArray(value) ? String(value[0] ?? '') : String(value ?? '')).trim().toUpperCase();
}

export class CtrTool extends CobbAngleTool {
  static toolName = 'CTR';

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps);
    pageDefaults(this as never, { shadow: true, preventHandleOutsideImage: false, showArcLines: false, getTextLines: ctrTextLines }, toolProps);
  }

  _calculateCachedStats(annotation: unknown, renderingEngine: unknown, enabledElement: unknown) {
    const stats = super._calculateCachedStats(annotation as never, renderingEngine as never, enabledElement as never);
    const { data, metadata } = annotation as Annotation;
    if (data.handles.points.length !== 4) return stats;
    const ratio = cardiothoracicRatio(data.handles.points);
    const ap = viewPosition(metadata.referencedImageId) === 'AP';
    for (const entry of Object.values(data.cachedStats)) {
      if (!entry) continue;
      entry.ctr = ratio;
      entry.ap = ap;
      if (!entry.angle) entry.angle = tinyAngle;
    }
    return stats;
  }
}
