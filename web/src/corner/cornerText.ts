// The corner text of a stack viewport's current image, its orientation
// letters and the trust of its measurements; installed as the grid cell's
// corner-text services.

import type { Types } from '@cornerstonejs/core';
import type { CornerData } from '../cell/cornerData';
import { dicomStringReader } from '../dicom/dicomText';
import { isFrameId } from '../registry/imageIds';
import { currentFilter, filterChoices } from '../viewport/filters';
import { cornerDataOf } from './cornerLines';
import { hasUsRegions } from '../measure/calibration';
import { calibratedSpacing } from '../measure/spacing';
import { displayScale, metadataOf } from './imageReads';
import { orientationMarkers } from '../viewport/orientationMarkers';
import { trustOf } from './trust';
import type { Trust } from './trust';

type Viewport = Types.IStackViewport;

export function measurementTrust(imageId: string, metadata: Record<string, unknown>, modality: string): Trust {
  return trustOf({ spacing: calibratedSpacing(imageId), usRegions: hasUsRegions(imageId), metadata, modality });
}

/** The label of the viewport's display filter, "" without one. */
export function filterLabel(viewport: Viewport): string {
  const key = currentFilter(viewport);
  return key === 'none' ? '' : (filterChoices.find((c) => c.key === key)?.label ?? '');
}

export function cornerTextOf(viewport: Viewport, ww?: number, wl?: number): CornerData | undefined {
  const imageId = viewport.getCurrentImageId();
  if (!imageId) return undefined;
  const metadata = metadataOf(imageId) ?? {};
  const read = dicomStringReader(imageId);
  return cornerDataOf({
    metadata,
    read,
    index: viewport.getCurrentImageIdIndex(),
    count: viewport.getImageIds().length,
    frame: isFrameId(imageId),
    ww,
    wl,
    scale: displayScale(viewport),
    zoom: viewport.getZoom(),
    filterLabel: filterLabel(viewport),
    markers: orientationMarkers(viewport, metadata),
    trust: measurementTrust(imageId, metadata, read(metadata.Modality)),
  });
}
