// The imaging library's synchronisers between this window's viewports:
// slices and zoom/pan follow each other while the slice switch is on, the
// window while the W/L switch is on (between images of one modality only,
// as with the paired window). Rebuilt whenever the cells, a switch or the
// grid change.

import { Enums, getRenderingEngine, metaData, utilities as coreUtilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { SynchronizerManager, synchronizers } from '@cornerstonejs/tools';
import { existingEngine } from '../imaging';
import { engineId, syncIds } from '../imaging/constants';
import { currentModality } from './viewportText';

const [sliceId, zoomPanId, voiId] = syncIds;

/** Orientations within this of each other count as the same (translation-only registration). */
const sameOrientation = 0.05;

interface PlaneModule {
  imageOrientationPatient?: number[];
  imagePositionPatient?: number[];
}

const registrations = coreUtilities.spatialRegistrationMetadataProvider as unknown as {
  add(query: [string, string], matrix: unknown): void;
};

function translation(by: number[]): Float32Array {
  // column-major 4 × 4 translation
  const m = new Float32Array(16);
  m[0] = m[5] = m[10] = m[15] = 1;
  m[12] = by[0];
  m[13] = by[1];
  m[14] = by[2];
  return m;
}

function planeOf(imageId: string | undefined): PlaneModule | undefined {
  return imageId ? (metaData.get('imagePlaneModule', imageId) as PlaneModule | undefined) : undefined;
}

/**
 * For every pair of viewports of different frames of reference whose current
 * images lie in the same orientation, the translation between those images
 * becomes their registration: a current study and its prior then scroll
 * together from the slices shown now. Any earlier registration is dropped.
 */
export function registerSpatialPairs(viewportIds: string[]): void {
  const engine = existingEngine();
  if (!engine) return;
  for (const a of viewportIds) {
    for (const b of viewportIds) {
      if (a === b) continue;
      registrations.add([a, b], undefined);
      const va = engine.getViewport(a) as Types.IStackViewport | undefined;
      const vb = engine.getViewport(b) as Types.IStackViewport | undefined;
      if (!va || !vb || va.getFrameOfReferenceUID() === vb.getFrameOfReferenceUID()) continue;
      const pa = planeOf(va.getCurrentImageId());
      const pb = planeOf(vb.getCurrentImageId());
      const oa = pa?.imageOrientationPatient;
      const ob = pb?.imageOrientationPatient;
      const xa = pa?.imagePositionPatient;
      const xb = pb?.imagePositionPatient;
      if (!oa || !ob || !xa || !xb || oa.length !== 6 || ob.length !== 6) continue;
      if (!oa.every((v, i) => Math.abs(v - ob[i]) < sameOrientation)) continue;
      // Maps a position of b's images to a's.
      registrations.add([a, b], translation([xa[0] - xb[0], xa[1] - xb[1], xa[2] - xb[2]]));
    }
  }
}

interface Member {
  renderingEngineId: string;
  viewportId: string;
}

type WindowedViewport = Pick<Types.IStackViewport, 'setProperties' | 'render'>;

/**
 * The window synchroniser's copy: a window change reaches another viewport
 * only when both show images of the same modality (a CT window would turn
 * an XA or CR image white). Inversion and colour map stay each viewport's own.
 */
export function sameModalityVoi<V extends WindowedViewport>(viewportOf: (member: Member) => V | undefined, modalityOf: (viewport: V) => string) {
  return (_sync: unknown, source: Member, target: Member, event: { detail?: { range?: Types.VOIRange } }) => {
    const range = event.detail?.range;
    const from = viewportOf(source);
    const to = viewportOf(target);
    if (!range || !from || !to || modalityOf(from) !== modalityOf(to)) return;
    to.setProperties({ voiRange: range });
    to.render();
  };
}

const engineViewport = (member: Member) =>
  getRenderingEngine(member.renderingEngineId)?.getViewport(member.viewportId) as Types.IStackViewport | undefined;

function destroy(id: string): void {
  if (SynchronizerManager.getSynchronizer(id)) SynchronizerManager.destroySynchronizer(id);
}

/** Rebuilds the three synchronisers for these viewports as the two switches say. */
export function linkViewports(viewportIds: string[], slice: boolean, voi: boolean): void {
  for (const id of syncIds) destroy(id);
  const engine = existingEngine();
  const shown = viewportIds.filter((id) => engine?.getViewport(id));
  if (shown.length < 2) return;
  const members = shown.map((viewportId) => ({ renderingEngineId: engineId, viewportId }));
  const add = (sync: { add(member: { renderingEngineId: string; viewportId: string }): void }) => {
    for (const member of members) sync.add(member);
  };
  if (slice) {
    add(synchronizers.createImageSliceSynchronizer(sliceId));
    add(synchronizers.createZoomPanSynchronizer(zoomPanId));
    registerSpatialPairs(shown);
  }
  if (voi) add(SynchronizerManager.createSynchronizer(voiId, Enums.Events.VOI_MODIFIED, sameModalityVoi(engineViewport, currentModality) as never));
}
