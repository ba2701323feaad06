// Which mouse button holds which tool in a tool group: the right and middle
// drags from the preferences, the left button's tool from the tool bar, the
// wheel always scrolling the stack.

import { Enums, ToolGroupManager } from '@cornerstonejs/tools';
import type { Types as ToolTypes } from '@cornerstonejs/tools';
import { getRenderingEngines } from '@cornerstonejs/core';
import type { DragTool, Prefs } from '../prefs/prefs';
import { stackToolGroupId } from '../imaging/constants';
import { entryOf } from './toolSet';
import { toolTable } from './toolTable';

const { MouseBindings } = Enums;
type ToolGroup = ToolTypes.IToolGroup;

/** The tools the right and middle buttons may drag. */
export const dragToolNames: Record<DragTool, string> = { wl: 'WindowLevel', zoom: 'Zoom', pan: 'Pan' };

/** The tool the left button holds at start: the preferences' `left`, else the first tool (scroll). */
export function defaultLeftToolName(left: string): string {
  const row = toolTable.find((t) => t.id === left) ?? toolTable[0];
  return row.toolName;
}

/**
 * Right and middle drags as the preferences say; W/L, zoom and pan lose their
 * other drag bindings; the left button keeps its tool.
 */
export function applyDragBindings(group: ToolGroup, prefs: Pick<Prefs, 'right' | 'middle'>): void {
  const primary = group.getActivePrimaryMouseButtonTool();
  const dragButtons = [{ mouseButton: MouseBindings.Secondary }, { mouseButton: MouseBindings.Auxiliary }];
  for (const name of Object.values(dragToolNames)) {
    if (group.hasTool(name)) group.setToolPassive(name, { removeAllBindings: dragButtons });
  }
  const right = dragToolNames[prefs.right];
  const middle = dragToolNames[prefs.middle];
  if (group.hasTool(right)) group.setToolActive(right, { bindings: [{ mouseButton: MouseBindings.Secondary }] });
  if (group.hasTool(middle)) group.setToolActive(middle, { bindings: [{ mouseButton: MouseBindings.Auxiliary }] });
  if (primary) group.setToolActive(primary, { bindings: [{ mouseButton: MouseBindings.Primary }] });
}

/** The stack group's drags again after the preferences changed (when the group exists). */
export function applyStackDragBindings(prefs: Pick<Prefs, 'right' | 'middle'>): void {
  const group = ToolGroupManager.getToolGroup(stackToolGroupId);
  if (group) applyDragBindings(group, prefs);
}

/**
 * The left button takes `toolName`. The previous left tool becomes passive
 * (its other buttons stay), or disabled with its release run when it asks
 * for that (the linked cursor), after which every viewport is redrawn.
 */
export function setPrimaryTool(group: ToolGroup, toolName: string): void {
  const previous = group.getActivePrimaryMouseButtonTool();
  if (previous === toolName || !group.hasTool(toolName)) return;
  if (previous) {
    const release = entryOf(previous)?.onRelease;
    if (release) {
      group.setToolDisabled(previous);
      release();
      for (const engine of getRenderingEngines() ?? []) engine.render();
    } else {
      group.setToolPassive(previous);
    }
  }
  group.setToolActive(toolName, { bindings: [{ mouseButton: MouseBindings.Primary }] });
}
