// The measurements' part of the page: the measured and click tools join the
// tool set; the store listens through the imaging hooks, learns of images
// through the registry hooks and answers the frame's seams; calibration
// follows each cell's image; pending saves are written before the page goes.

import { getRenderingEngines } from '@cornerstonejs/core';
import { annotation as annotationApi } from '@cornerstonejs/tools';
import type { Types } from '@cornerstonejs/core';
import { installFeatures } from '../app/features';
import { installSeams } from '../app/seams';
import { getViewFlags, subscribeViewFlags } from '../display';
import { setImagingHooks } from '../imaging/imagingHooks';
import { setRegistryHooks } from '../registry/registryHooks';
import { addToolSetEntries } from '../tools/toolSet';
import { AutoSizeTool } from '../tools/click/AutoSizeTool';
import { LinkedCursorTool, registerLinkedCursor, removeCursorMarks } from '../tools/click/LinkedCursorTool';
import { measuredTools, toolConfigFor } from '../tools/measured/measuredTools';
import { setViewerServices } from '../viewport/viewerServices';
import { correctMagnification, refreshCalibration, syncCalibrations } from './calibration';
import { annotationLibrary } from './annotationLibrary';
import { flushWhenPageGoes } from './flushWhenPageGoes';
import { measurementFeature } from './measurementFeature';
import { worldToImage } from './imageCoords';
import { clearSelection, ownMeasurements, setMeasurementsVisible } from './operations';
import {
  clearMeasuredImages,
  flushSaves,
  forgetMeasuredImages,
  registerMeasuredImage,
  restoreMeasurementsOf,
  sopOfImage,
  setMeasurementsShownSource,
  startMeasureListeners,
  takeRestoredCount,
  withoutSaving,
} from './store';

type Viewport = Types.IStackViewport;

function stackViewports(): Viewport[] {
  return (getRenderingEngines() ?? []).flatMap((e) => e.getViewports()).filter((v) => typeof (v as Viewport).getImageIds === 'function') as Viewport[];
}

function renderAll(): void {
  for (const engine of getRenderingEngines() ?? []) engine.render();
}

/** Removes every annotation of these image ids (callers keep it from being saved). */
export function removeImageAnnotations(imageIds: string[]): void {
  const ids = new Set(imageIds);
  for (const a of annotationApi.state.getAllAnnotations()) {
    if (a.annotationUID && ids.has(a.metadata?.referencedImageId ?? '')) annotationApi.state.removeAnnotation(a.annotationUID as string);
  }
}

/** Measurements shown or hidden with the view flag, and every viewport redrawn. */
function followMeasurementsFlag(): () => void {
  let shown = getViewFlags().measurements;
  return subscribeViewFlags(() => {
    const now = getViewFlags().measurements;
    if (now === shown) return;
    shown = now;
    setMeasurementsVisible(now);
    renderAll();
  });
}

/** What automation (the end-to-end tests) reads: the measurements in image coordinates with their statistics. */
function exposeForAutomation(): void {
  (window as unknown as { __qmxMeasure: unknown }).__qmxMeasure = {
    list: () =>
      ownMeasurements().map((a) => {
        const imageId = a.metadata.referencedImageId ?? '';
        const plane = annotationLibrary().plane(imageId);
        return {
          toolName: a.metadata.toolName,
          imageId,
          sop: sopOfImage(imageId) ?? null,
          points: plane ? a.data.handles.points.map((p) => worldToImage(plane, p)) : [],
          stats: Object.values(a.data.cachedStats ?? {})[0] ?? null,
        };
      }),
  };
}

export function installMeasure(): () => void {
  const removes = [
    addToolSetEntries([
      ...measuredTools.map((toolClass) => ({ toolClass, measured: true, configuration: toolConfigFor(toolClass.toolName) })),
      { toolClass: LinkedCursorTool, configuration: { positionSync: false, disableCursor: false }, onRelease: removeCursorMarks },
      { toolClass: AutoSizeTool },
    ]),
    setImagingHooks({ registerTools: registerLinkedCursor, startMeasurementListeners: () => void startMeasureListeners() }),
    setRegistryHooks({
      recordCalibration: correctMagnification,
      linkMeasurements: (imageId, sop, imageIds) => registerMeasuredImage(imageId, sop, imageIds),
      forgetMeasurementLinks: forgetMeasuredImages,
      clearMeasurementLinks: clearMeasuredImages,
    }),
    setViewerServices({ refreshCalibration, clearSelection }),
    installSeams({
      takeMeasurementsOffScreen: (imageIds) => withoutSaving(() => removeImageAnnotations(imageIds)),
      clearMeasurementsOffScreen: () => withoutSaving(() => annotationApi.state.removeAllAnnotations()),
      restoreMeasurementsOf: (sop) => {
        const imageIds = restoreMeasurementsOf(sop);
        if (!imageIds) return;
        syncCalibrations(imageIds, stackViewports());
        renderAll();
      },
      takeRestoredCount,
    }),
    followMeasurementsFlag(),
    installFeatures({ measurements: measurementFeature }),
  ];
  exposeForAutomation();
  setMeasurementsShownSource(() => getViewFlags().measurements);
  const stopFlushing = flushWhenPageGoes(flushSaves);
  return () => {
    stopFlushing();
    for (const remove of removes.reverse()) remove();
  };
}

