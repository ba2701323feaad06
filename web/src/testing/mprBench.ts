// Benchmark of the MPR and 3D view on the imaging test page: a generated CT
// of `slices` slices, the time until the three planes are drawn and the
// volume has loaded, the time until the 3D rendering is drawn, and the frame
// rate of a turn of the 3D camera (the rotation movie's steps: a full turn,
// or as far as 30 s take it).

import { Enums, eventTarget } from '@cornerstonejs/core';
import { waitForRender } from '../export/renderWait';
import { existingEngine, initImaging } from '../imaging';
import { buildMprVolume, closeMpr } from '../mpr/planes';
import { close3d, rotate3d, show3d } from '../mpr/threeD';
import { isVolumeComplete, volumeLoadOf } from '../mpr/volumeLoad';
import { threeDViewportId } from '../mpr/constants';
import { admitDicomFile } from '../registry/admit';
import { benchCtSlice } from './syntheticDicom';

/** Longest wait for one rendering, and for the turn as a whole (it stops early where frames take seconds). */
const frameWaitMs = 60_000;
const turnForMs = 30_000;

function box(left: number, width: number): HTMLDivElement {
  const element = document.createElement('div');
  element.style.cssText = `position:absolute;top:0;left:${left}px;width:${width}px;height:512px`;
  document.body.appendChild(element);
  return element;
}

function volumeLoaded(volumeId: string): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      if (!isVolumeComplete(volumeLoadOf(volumeId))) return;
      eventTarget.removeEventListener(Enums.Events.IMAGE_VOLUME_LOADING_COMPLETED, check);
      resolve();
    };
    eventTarget.addEventListener(Enums.Events.IMAGE_VOLUME_LOADING_COMPLETED, check);
    check();
  });
}

export async function mprBench(slices = 500, size = 512) {
  initImaging();
  const imageIds: string[] = [];
  for (let i = 0; i < slices; i++) {
    const file = benchCtSlice(i, size, '2.25.78.1');
    const record = await admitDicomFile({ name: `mpr${i}.dcm`, data: file }, () => true);
    if (typeof record === 'object' && 'imageIds' in record && record.imageIds) imageIds.push(record.imageIds[0]);
  }
  const planes = [box(0, 400), box(400, 400), box(800, 400)];
  const t0 = performance.now();
  const volumeId = await buildMprVolume(planes, imageIds, { lower: -160, upper: 240 }, () => false);
  if (!volumeId) throw new Error('no volume');
  const viewports = existingEngine()?.getViewports() ?? [];
  await Promise.all(viewports.map((v) => waitForRender(v)));
  const planesMs = performance.now() - t0;
  await volumeLoaded(volumeId);
  const loadedMs = performance.now() - t0;
  const t1 = performance.now();
  await show3d(box(1200, 512), volumeId, 'CT-Bone');
  const viewport3d = existingEngine()?.getViewport(threeDViewportId);
  if (!viewport3d) throw new Error('no 3D viewport');
  // a 3D rendering is announced once the rasterizer has drawn it: seconds on a software one
  await waitForRender(viewport3d, frameWaitMs);
  const threeDMs = performance.now() - t1;
  const t2 = performance.now();
  let steps = 0;
  while (steps < 90 && performance.now() - t2 < turnForMs) {
    rotate3d(4);
    await waitForRender(viewport3d, frameWaitMs);
    steps += 1;
  }
  const rotationFps = steps / ((performance.now() - t2) / 1000);
  close3d();
  closeMpr(volumeId);
  return { slices: imageIds.length, planesMs, loadedMs, threeDMs, rotationFps };
}

(window as unknown as { __mprBench: typeof mprBench }).__mprBench = mprBench;
