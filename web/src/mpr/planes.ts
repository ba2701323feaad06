// The MPR volume and its three plane viewports in the page's one engine:
// building the volume (it streams; the planes fill in as images arrive),
// the plane tool group with the crosshair, slabs, resetting the planes, the
// left-button tool, and closing everything again.

import { cache, Enums, setVolumesForViewports, volumeLoader } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import {
  addTool,
  AngleTool,
  annotation,
  CrosshairsTool,
  EllipticalROITool,
  Enums as ToolEnums,
  LengthTool,
  PanTool,
  StackScrollTool,
  ToolGroupManager,
  WindowLevelTool,
  ZoomTool,
} from '@cornerstonejs/tools';
import { existingEngine, getEngine } from '../imaging';
import { engineId } from '../imaging/constants';
import { getPrefs } from '../prefs/prefsStore';
import { toolTable } from '../tools/toolTable';
import { mprLeftTools, mprMeasureTools, mprPlanes, mprToolGroupId, planeViewportId, slabModes, volumeIdPrefix } from './constants';
import type { SlabMode } from './constants';

export type PlaneViewport = Types.IVolumeViewport;

const { MouseBindings } = ToolEnums;
let volumeCounter = 0;

export function mprViewports(): PlaneViewport[] {
  const engine = existingEngine();
  if (!engine) return [];
  return mprPlanes.map((p) => engine.getViewport(planeViewportId(p.key)) as PlaneViewport | undefined).filter((v): v is PlaneViewport => !!v);
}

function registerMprTools(): void {
  for (const tool of [WindowLevelTool, PanTool, ZoomTool, StackScrollTool, CrosshairsTool, LengthTool, AngleTool, EllipticalROITool]) addTool(tool);
}

const dragToolName = (id: string) => toolTable.find((t) => t.id === id)?.toolName ?? 'Zoom';

/** The right and middle buttons get the tools the preferences choose. */
export function applyMprButtons(): void {
  const group = ToolGroupManager.getToolGroup(mprToolGroupId);
  if (!group) return;
  const prefs = getPrefs();
  const wanted = new Map<string, { mouseButton: number }[]>();
  wanted.set(dragToolName(prefs.right), [{ mouseButton: MouseBindings.Secondary }]);
  const middle = dragToolName(prefs.middle);
  wanted.set(middle, [...(wanted.get(middle) ?? []), { mouseButton: MouseBindings.Auxiliary }]);
  const primary = group.getActivePrimaryMouseButtonTool();
  for (const name of ['WindowLevel', 'Zoom', 'Pan']) {
    const bindings = [...(wanted.get(name) ?? [])];
    if (name === primary) bindings.push({ mouseButton: MouseBindings.Primary });
    if (bindings.length > 0) group.setToolActive(name, { bindings });
    else if (name !== primary) group.setToolPassive(name);
  }
}

function makeToolGroup(viewportIds: string[]): void {
  if (ToolGroupManager.getToolGroup(mprToolGroupId)) ToolGroupManager.destroyToolGroup(mprToolGroupId);
  const group = ToolGroupManager.createToolGroup(mprToolGroupId);
  if (!group) throw new Error(`cannot create the tool group ${mprToolGroupId}`);
  registerMprTools();
  for (const name of ['WindowLevel', 'Pan', 'Zoom', 'StackScroll']) group.addTool(name);
  const colours = new Map(mprPlanes.map((p) => [planeViewportId(p.key), p.colour]));
  group.addTool(CrosshairsTool.toolName, {
    getReferenceLineColor: (viewportId: string) => colours.get(viewportId) ?? 'white',
    getReferenceLineSlabThicknessControlsOn: () => false,
  });
  for (const name of mprMeasureTools) group.addTool(name);
  for (const id of viewportIds) group.addViewport(id, engineId);
  group.setToolActive('StackScroll', { bindings: [{ mouseButton: MouseBindings.Wheel }, { mouseButton: MouseBindings.Primary }] });
  for (const name of mprMeasureTools) group.setToolPassive(name);
  applyMprButtons();
  group.setToolEnabled(CrosshairsTool.toolName);
}

/**
 * Builds the volume of the series in the three plane elements (in plane
 * order). Gives the volume id, or undefined when the cancel check answered
 * true once the volume was made (it is then dropped again).
 */
export async function buildMprVolume(
  elements: HTMLDivElement[],
  imageIds: string[],
  voiRange: Types.VOIRange | undefined,
  cancelled: () => boolean,
): Promise<string | undefined> {
  const engine = getEngine();
  const viewportIds = mprPlanes.map((p) => planeViewportId(p.key));
  mprPlanes.forEach((plane, i) =>
    engine.enableElement({
      viewportId: viewportIds[i],
      element: elements[i],
      type: Enums.ViewportType.ORTHOGRAPHIC,
      defaultOptions: { orientation: plane.orientation, background: [0, 0, 0] },
    }),
  );
  makeToolGroup(viewportIds);
  volumeCounter += 1;
  const volumeId = `${volumeIdPrefix}${volumeCounter}`;
  const volume = await volumeLoader.createAndCacheVolume(volumeId, { imageIds });
  if (cancelled()) {
    cache.removeVolumeLoadObject(volumeId);
    return undefined;
  }
  void volume.load?.(() => {});
  await setVolumesForViewports(engine, [{ volumeId }], viewportIds);
  for (const viewport of mprViewports()) {
    if (voiRange) viewport.setProperties({ voiRange });
    viewport.render();
  }
  return volumeId;
}

export function setSlab(mode: SlabMode, thickness: number): void {
  const blend = slabModes.find((m) => m.key === mode)?.blend ?? Enums.BlendModes.COMPOSITE;
  for (const viewport of mprViewports()) {
    viewport.setBlendMode(blend);
    if (mode === 'normal') viewport.resetSlabThickness();
    else viewport.setSlabThickness(thickness);
    viewport.render();
  }
}

export function resetPlanes(): void {
  for (const viewport of mprViewports()) {
    const plane = mprPlanes.find((p) => planeViewportId(p.key) === viewport.id);
    if (plane) viewport.setOrientation(plane.orientation);
    viewport.resetCamera();
  }
  const group = ToolGroupManager.getToolGroup(mprToolGroupId);
  const crosshairs = group?.getToolInstance(CrosshairsTool.toolName) as { resetCrosshairs?: () => void } | undefined;
  crosshairs?.resetCrosshairs?.();
  existingEngine()?.render();
}

/** The crosshair or the given tool on the left button of the planes. */
export function setMprPrimary(crosshair: boolean, toolName: string): void {
  const group = ToolGroupManager.getToolGroup(mprToolGroupId);
  if (!group) return;
  const current = group.getActivePrimaryMouseButtonTool();
  const keepBindings = (name: string) =>
    group.getToolOptions(name)?.bindings?.filter((b) => b.mouseButton !== MouseBindings.Primary) ?? [];
  const release = (name: string) => {
    const rest = keepBindings(name);
    if (rest.length > 0) group.setToolActive(name, { bindings: rest });
    else group.setToolPassive(name);
  };
  if (crosshair) {
    if (current && current !== CrosshairsTool.toolName) release(current);
    group.setToolActive(CrosshairsTool.toolName, { bindings: [{ mouseButton: MouseBindings.Primary }] });
    return;
  }
  const tool = mprLeftTools.includes(toolName) ? toolName : 'StackScroll';
  if (current === CrosshairsTool.toolName) group.setToolEnabled(CrosshairsTool.toolName);
  else if (current && current !== tool) release(current);
  group.setToolActive(tool, { bindings: [...keepBindings(tool), { mouseButton: MouseBindings.Primary }] });
}

export function useToolInMpr(toolName: string): void {
  if (mprLeftTools.includes(toolName)) setMprPrimary(false, toolName);
}

export function closeMpr(volumeId: string | undefined): void {
  if (ToolGroupManager.getToolGroup(mprToolGroupId)) ToolGroupManager.destroyToolGroup(mprToolGroupId);
  for (const a of annotation.state.getAllAnnotations()) {
    if (a.metadata?.toolName === CrosshairsTool.toolName && a.annotationUID) annotation.state.removeAnnotation(a.annotationUID);
  }
  const engine = existingEngine();
  for (const viewport of mprViewports()) engine?.disableElement(viewport.id);
  if (volumeId) {
    try {
      cache.removeVolumeLoadObject(volumeId);
    } catch {
      // already gone
    }
  }
}
