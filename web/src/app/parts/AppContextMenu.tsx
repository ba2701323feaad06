// The context menu of a viewport, as the window opens it: the tools, the
// view commands on the active image and, outside MPR on a calibrated
// image, the removal of the user's calibration.

import { ContextMenu } from '../../contextMenu/ContextMenu';
import { isToolAvailable } from '../../tools/toolSet';
import { invertView, resetView } from '../../viewport/viewOps';
import { zoomOneToOne } from '../../viewport/zoomPan';
import { frameFeatures } from '../features';
import type { AppCtx } from '../flows/context';
import type { ShownState } from '../state/appState';

export const calibrationRemovedText = 'ลบค่า calibrate ของภาพนี้แล้ว: กลับไปใช้ขนาดจากไฟล์';

export function AppContextMenu({ ctx, s }: { ctx: AppCtx; s: ShownState }) {
  if (!s.menuAt) return null;
  const { view } = ctx;
  const measurements = frameFeatures().measurements;
  const imageId = s.cellImages[s.active];
  const calibrated = !s.mpr && !!imageId && measurements?.hasUserCalibration?.(imageId) === true;
  const removeCalibration = () => {
    const remove = measurements?.removeCalibration;
    if (remove && view.withImage(remove)) ctx.status.showStatus(calibrationRemovedText);
  };
  return (
    <ContextMenu
      pos={s.menuAt}
      tool={s.tool}
      isToolAvailable={isToolAvailable}
      onSelectTool={(id) => view.selectTool(id)}
      onInvert={() => view.withImage(invertView)}
      onReset={() => view.withImage(resetView)}
      onWindow={() => view.askWindow()}
      onOneToOne={() => view.withImage(zoomOneToOne)}
      onRemoveCalibration={calibrated ? removeCalibration : undefined}
      onClose={view.closeMenu}
    />
  );
}
