// Synchronisation of viewports, in this window and with the paired window:
//   setSyncFlags({slice, voi})          the two switches (set by the application)
//   linkViewports(ids, slice, voi)      this window's synchronisers
//   applyRemoteSync(message)            a `scroll`, `camera`, `voi` or `cursor` of the partner
// `installSync` gives the grid cell its senders (scroll, camera, window,
// linked cursor) through the viewer services.

import { ToolGroupManager } from '@cornerstonejs/tools';
import type { Types } from '@cornerstonejs/core';
import { existingEngine } from '../imaging';
import { stackToolGroupId } from '../imaging/constants';
import { sendLink } from '../shell/windowLink';
import { setViewerServices } from '../viewport/viewerServices';
import { createLinkSync } from './linkSync';
import type { CursorTool } from './linkSync';
import { slicePlanes } from '../tools/click/slices';
import { currentModality, currentText } from './viewportText';

type Viewport = Types.IStackViewport;

const cursorToolName = 'LinkedCursor';

function viewportsWithImages(): Viewport[] {
  const engine = existingEngine();
  const group = ToolGroupManager.getToolGroup(stackToolGroupId);
  if (!engine || !group) return [];
  return group
    .getViewportsInfo()
    .map(({ viewportId }) => engine.getViewport(viewportId) as Viewport | undefined)
    .filter((v): v is Viewport => !!v && typeof v.getImageIds === 'function' && v.getImageIds().length > 0);
}

function cursorTool(): CursorTool | undefined {
  const tool = ToolGroupManager.getToolGroup(stackToolGroupId)?.getToolInstance(cursorToolName) as Partial<CursorTool> | undefined;
  return tool && typeof tool.place === 'function' && typeof tool.showFromOtherWindow === 'function' ? (tool as CursorTool) : undefined;
}

export const linkSync = createLinkSync({
  now: () => Date.now(),
  send: sendLink,
  viewportsWithImages,
  slicePlanes,
  studyOf: (v) => currentText(v, 'StudyInstanceUID'),
  frameOf: (v) => v.getFrameOfReferenceUID?.() ?? currentText(v, 'FrameOfReferenceUID'),
  modalityOf: currentModality,
  cursorTool: () => {
    const group = ToolGroupManager.getToolGroup(stackToolGroupId);
    return group?.getActivePrimaryMouseButtonTool() === cursorToolName ? cursorTool() : undefined;
  },
  anyCursorTool: cursorTool,
  render: () => existingEngine()?.render(),
  requestFrame: (run) => void requestAnimationFrame(run),
});

export const { setSyncFlags, applyRemoteSync } = linkSync;
export { linkViewports } from './synchronisers';

/** Gives the grid cell the senders; returns the uninstall. */
export function installSync(): () => void {
  const { setActiveSyncViewport, rememberIndex, sendScroll, sendCamera, sendVoi, isCursorTool, placeCursor } = linkSync;
  return setViewerServices({ setActiveSyncViewport, rememberIndex, sendScroll, sendCamera, sendVoi, isCursorTool, placeCursor });
}
