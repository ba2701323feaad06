// The time-intensity curve of the active cell's ROI: a message in the
// status bar, or the curve panel in place of the tag browser and the report.

import { computeTimeCurve } from '../../curve/computeTimeCurve';
import { slicePlanes } from '../../tools/click/slices';
import { liveFrameOf } from '../../dsa/ids';
import { baseImageId } from '../../registry/imageIds';
import { imaging } from '../../registry/imaging';
import { activeImageViewport } from '../commands/activeView';
import type { AppCtx } from '../flows/context';

/** Frame Time (ms) of the file an image (or the frame behind a subtraction image) comes from. */
function frameTimeOf(imageId: string): number | undefined {
  const value = Number(imaging().naturalized(baseImageId(liveFrameOf(imageId)))?.FrameTime);
  return Number.isFinite(value) && value > 0 ? value : undefined;
}

export const curveDeps = { slicePlanes, frameTimeOf };

export async function showTimeCurve(ctx: AppCtx): Promise<void> {
  const { store } = ctx;
  const viewport = activeImageViewport(ctx);
  const series = store.state.cells[store.state.active];
  if (!viewport || !series) return;
  ctx.status.showStatus('');
  const result = await computeTimeCurve(viewport, series, store.state.studies, curveDeps);
  if (typeof result === 'string') {
    ctx.status.showStatus(result);
    return;
  }
  ctx.deps.counters.countUse('curve');
  store.set({ tags: false, report: null, curve: result });
}
