// Destroying a tool group leaves its tools as they were: a tool that
// listens to the imaging library's events or watches its viewports' sizes
// (the crosshair, the 3D rotation) goes on doing so, holding the tool and its
// elements. Taking the viewports out and switching every tool off first
// gives all of that back.

import { ToolGroupManager } from '@cornerstonejs/tools';
import { engineId } from './constants';

export function destroyToolGroupFully(toolGroupId: string): void {
  const group = ToolGroupManager.getToolGroup(toolGroupId);
  if (!group) return;
  group.removeViewports(engineId);
  for (const name of Object.keys(group.getToolInstances())) group.setToolDisabled(name);
  ToolGroupManager.destroyToolGroup(toolGroupId);
}
