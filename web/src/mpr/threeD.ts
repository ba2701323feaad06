// The 3D volume rendering of the MPR volume: its viewport and tool group
// (the tool classes are registered with the page's tool set), presets, the
// camera (front view, saved views, turning for the movie).

import { Enums, setVolumesForViewports } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { Enums as ToolEnums, PanTool, ToolGroupManager, TrackballRotateTool, ZoomTool } from '@cornerstonejs/tools';
import { existingEngine, getEngine } from '../imaging';
import { engineId } from '../imaging/constants';
import { destroyToolGroupFully } from '../imaging/toolGroupRelease';
import { threeDToolGroupId, threeDViewportId } from './constants';
import { presentWhenDrawn } from './threeDPresent';
import { nextTask } from './nextTask';

export type Camera = Types.ICamera;

export interface SavedView {
  preset: string;
  camera: Camera;
}

const { MouseBindings } = ToolEnums;
let frontCamera: Camera | undefined;
/** The preset chosen last: one chosen while the volume is still being put in is applied once it is in. */
let chosenPreset: string | undefined;
let shown3d = false;

export const setMpr3dShown = (on: boolean) => {
  shown3d = on;
};
export const isMpr3dShown = () => shown3d;

function viewport3d(): Types.IVolumeViewport | undefined {
  return existingEngine()?.getViewport(threeDViewportId) as Types.IVolumeViewport | undefined;
}

export function threeDCanvas(): HTMLCanvasElement | undefined {
  return viewport3d()?.canvas;
}

const copyCamera = (camera: Camera): Camera => structuredClone(camera);

type VolumeActor = {
  getMapper(): { setBlendMode(mode: number): void };
  getProperty(): { setShade(on: boolean): void; setUseGradientOpacity(component: number, on: boolean): void };
};

/** A maximum intensity projection preset (its name ends in "-MIP"). */
export const isMipPreset = (preset: string) => preset.endsWith('-MIP');

/**
 * Sets the preset. The 3D viewport keeps compositing whatever the preset, so
 * a MIP preset alone shows the body's surface, not its brightest voxels: for
 * one, the ray keeps the maximum instead, unshaded, so each pixel is the
 * preset's colour and opacity of the brightest value along its ray.
 */
function applyPreset(viewport: Types.IVolumeViewport, preset: string): void {
  viewport.setProperties({ preset });
  const actor = (viewport.getDefaultActor?.() ?? viewport.getActors()[0])?.actor as unknown as VolumeActor | undefined;
  if (!actor) return;
  const mip = isMipPreset(preset);
  actor.getMapper().setBlendMode(mip ? Enums.BlendModes.MAXIMUM_INTENSITY_BLEND : Enums.BlendModes.COMPOSITE);
  if (!mip) return;
  actor.getProperty().setShade(false);
  actor.getProperty().setUseGradientOpacity(0, false);
}

/**
 * Shows the volume in 3D in the element: the viewport and its tools in one
 * task, the volume's actor with the preset in the next (each takes a good
 * part of a frame), then the first rendering; a view closed meanwhile ends
 * it silently.
 */
export async function show3d(element: HTMLDivElement, volumeId: string, preset: string): Promise<void> {
  chosenPreset = undefined;
  const engine = getEngine();
  presentWhenDrawn(engine, (viewport) => viewport.id === threeDViewportId);
  engine.enableElement({
    viewportId: threeDViewportId,
    element,
    type: Enums.ViewportType.VOLUME_3D,
    defaultOptions: { orientation: Enums.OrientationAxis.CORONAL, background: [0, 0, 0] },
  });
  destroyToolGroupFully(threeDToolGroupId);
  const group = ToolGroupManager.createToolGroup(threeDToolGroupId);
  if (!group) throw new Error(`cannot create the tool group ${threeDToolGroupId}`);
  group.addTool(TrackballRotateTool.toolName);
  group.addTool(ZoomTool.toolName);
  group.addTool(PanTool.toolName);
  group.addViewport(threeDViewportId, engineId);
  group.setToolActive(TrackballRotateTool.toolName, { bindings: [{ mouseButton: MouseBindings.Primary }] });
  group.setToolActive(ZoomTool.toolName, { bindings: [{ mouseButton: MouseBindings.Secondary }, { mouseButton: MouseBindings.Wheel }] });
  group.setToolActive(PanTool.toolName, { bindings: [{ mouseButton: MouseBindings.Auxiliary }] });
  await nextTask();
  if (!viewport3d()) return;
  await setVolumesForViewports(engine, [{ volumeId }], [threeDViewportId]);
  const viewport = viewport3d();
  if (!viewport) return;
  applyPreset(viewport, chosenPreset ?? preset);
  viewport.render();
  frontCamera = copyCamera(viewport.getCamera());
}

export function set3dPreset(preset: string): void {
  chosenPreset = preset;
  const viewport = viewport3d();
  if (!viewport || viewport.getActors().length === 0) return;
  applyPreset(viewport, preset);
  viewport.render();
}

export function current3dCamera(): Camera | undefined {
  const camera = viewport3d()?.getCamera();
  return camera ? copyCamera(camera) : undefined;
}

export function show3dView(view: SavedView): void {
  const viewport = viewport3d();
  if (!viewport) return;
  applyPreset(viewport, view.preset);
  viewport.setCamera(copyCamera(view.camera));
  viewport.render();
}

export function reset3dView(): void {
  const viewport = viewport3d();
  if (!viewport || !frontCamera) return;
  viewport.setCamera(copyCamera(frontCamera));
  viewport.render();
}

/** Turns the camera about its view-up axis by the angle (degrees). */
export function rotate3d(degrees: number): void {
  const viewport = viewport3d() as (Types.IVolumeViewport & { getVtkActiveCamera?(): unknown }) | undefined;
  if (!viewport) return;
  const camera = viewport.getVtkActiveCamera?.() as
    | { azimuth(d: number): void; orthogonalizeViewUp(): void }
    | undefined;
  if (!camera) return;
  camera.azimuth(degrees);
  camera.orthogonalizeViewUp();
  (viewport as unknown as { getRenderer?(): { resetCameraClippingRange?(): void } }).getRenderer?.()?.resetCameraClippingRange?.();
  viewport.render();
}

export function close3d(): void {
  destroyToolGroupFully(threeDToolGroupId);
  if (viewport3d()) existingEngine()?.disableElement(threeDViewportId);
  frontCamera = undefined;
  chosenPreset = undefined;
}
