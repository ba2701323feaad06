// The MPR volume and its three plane viewports in the page's one engine:
// building the volume (it streams; the planes fill in as images arrive),
// the plane tool group with the crosshair and the stack's measurement tools,
// slabs, resetting the planes, the left-button tool, and closing everything
// again.

import { Enums, setVolumesForViewports, volumeLoader } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { annotation, CrosshairsTool, Enums as ToolEnums, ToolGroupManager } from '@cornerstonejs/tools';
import { existingEngine, getEngine } from '../imaging';
import { engineId } from '../imaging/constants';
import { destroyToolGroupFully } from '../imaging/toolGroupRelease';
import { getPrefs } from '../prefs/prefsStore';
import { applyDragBindings } from '../tools/bindings';
import { entryOf, toolConfigFor } from '../tools/toolSet';
import { dropVolume, glWindowOf, trackLoadListeners } from './volumeRelease';
import { fillInShares, stopFilling } from './volumeTexture';
import { mprLeftTools, mprMeasureTools, mprPlanes, mprToolGroupId, planeViewportId, slabModes, volumeIdPrefix } from './constants';
import type { SlabMode } from './constants';
import { nextTask } from './nextTask';

export type PlaneViewport = Types.IVolumeViewport;

const { MouseBindings } = ToolEnums;
let volumeCounter = 0;

export function mprViewports(): PlaneViewport[] {
  const engine = existingEngine();
  if (!engine) return [];
  return mprPlanes.map((p) => engine.getViewport(planeViewportId(p.key)) as PlaneViewport | undefined).filter((v): v is PlaneViewport => !!v);
}

/** The measurement tools of the planes that the page has (the measurement module adds them to the tool set). */
const measureTools = () => mprMeasureTools.filter((name) => entryOf(name));

/** The right and middle buttons of the planes get the tools the preferences choose, as in the stack group. */
export function applyMprButtons(): void {
  const group = ToolGroupManager.getToolGroup(mprToolGroupId);
  if (group) applyDragBindings(group, getPrefs());
}

/**
 * The plane tool group: viewing tools, the crosshair drawn in each plane's
 * colour, and the measurement tools with the stack tools' configurations
 * (passive, so their measurements can be picked and edited whatever tool the
 * left button holds). The wheel and the left button scroll to begin with.
 */
function makeToolGroup(viewportIds: string[]): void {
  destroyToolGroupFully(mprToolGroupId);
  const group = ToolGroupManager.createToolGroup(mprToolGroupId);
  if (!group) throw new Error(`cannot create the tool group ${mprToolGroupId}`);
  for (const name of ['WindowLevel', 'Pan', 'Zoom', 'StackScroll']) group.addTool(name);
  const colours = new Map(mprPlanes.map((p) => [planeViewportId(p.key), p.colour]));
  group.addTool(CrosshairsTool.toolName, {
    getReferenceLineColor: (viewportId: string) => colours.get(viewportId) ?? 'white',
    getReferenceLineSlabThicknessControlsOn: () => false,
  });
  for (const name of measureTools()) group.addTool(name, toolConfigFor(name));
  for (const id of viewportIds) group.addViewport(id, engineId);
  group.setToolActive('StackScroll', { bindings: [{ mouseButton: MouseBindings.Wheel }, { mouseButton: MouseBindings.Primary }] });
  for (const name of measureTools()) group.setToolPassive(name);
  applyMprButtons();
  group.setToolEnabled(CrosshairsTool.toolName);
}

/**
 * Builds the volume of the series in the three plane elements (in plane
 * order). Gives the volume id, or undefined when the cancel check answered
 * true once the volume was made or its texture filled (it is then dropped
 * again).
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
  trackLoadListeners(volume);
  if (cancelled()) {
    // nothing has drawn it yet: it has no texture
    dropVolume(volumeId, undefined);
    return undefined;
  }
  // the planes wait while the texture is made and the loading starts, then fill it a share per render;
  // first each plane makes its actor and mapper, in a task of its own
  const glWindow = glWindowOf(mprViewports()[0]);
  const planesSet = (async () => {
    for (const id of viewportIds) {
      await nextTask();
      if (cancelled()) return;
      await setVolumesForViewports(engine, [{ volumeId }], [id]);
    }
  })();
  const filled = fillInShares(engine, volume as never, glWindow as never, () => void volume.load?.(() => {}), planesSet);
  await planesSet;
  await filled;
  if (cancelled()) {
    // the view closed meanwhile, before it knew the volume: it goes here
    stopFilling(volumeId);
    dropVolume(volumeId, glWindow);
    return undefined;
  }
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

/**
 * The crosshair or the given tool on the left button of the planes. The tool
 * that held it keeps its other buttons (passive without them); the crosshair
 * stays drawn, not draggable, while another tool holds the button.
 */
export function setMprPrimary(crosshair: boolean, toolName: string): void {
  const group = ToolGroupManager.getToolGroup(mprToolGroupId);
  if (!group) return;
  const usable = mprLeftTools.includes(toolName) && group.hasTool(toolName) ? toolName : 'StackScroll';
  const tool = crosshair ? CrosshairsTool.toolName : usable;
  const current = group.getActivePrimaryMouseButtonTool();
  if (current === tool) return;
  if (current === CrosshairsTool.toolName) group.setToolEnabled(current);
  else if (current) group.setToolPassive(current);
  group.setToolActive(tool, { bindings: [{ mouseButton: MouseBindings.Primary }] });
}

export function useToolInMpr(toolName: string): void {
  if (mprLeftTools.includes(toolName)) setMprPrimary(false, toolName);
}

export function closeMpr(volumeId: string | undefined): void {
  destroyToolGroupFully(mprToolGroupId);
  for (const a of annotation.state.getAllAnnotations()) {
    if (a.metadata?.toolName === CrosshairsTool.toolName && a.annotationUID) annotation.state.removeAnnotation(a.annotationUID);
  }
  const engine = existingEngine();
  const planes = mprViewports();
  const glWindow = glWindowOf(planes[0]);
  for (const viewport of planes) engine?.disableElement(viewport.id);
  if (!volumeId) return;
  stopFilling(volumeId);
  dropVolume(volumeId, glWindow);
}
