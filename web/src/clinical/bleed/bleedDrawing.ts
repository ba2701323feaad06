// What a bleed measurement draws: the counted region in red on every slice
// it reaches (a labelmap segmentation of derived images), the ABC/2 axes on
// the largest slice (locked) and an arrow with the result at the click.
// Both annotations are marked unsaved: the measurement store keeps neither.

import { Enums as CoreEnums, imageLoader, utilities as csUtils } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { annotation as annotationApi, ArrowAnnotateTool, BidirectionalTool, Enums, segmentation } from '@cornerstonejs/tools';
import { overlayIdOf, rememberOverlay } from './bleedResults';
import { formatMl } from './bleedTexts';
import type { BleedRegion } from './grow';

type Viewport = Types.IStackViewport;
type P = [number, number];

export const arrowTextOffset = 30;

export interface BleedDrawingInput {
  region: BleedRegion;
  /** The image id of a slice in sorted order. */
  idOfSorted(s: number): string;
  currentId: string;
  clicked: P;
  columns: number;
}

/**
 * The red overlay: a labelmap image for every image of the viewport, in its
 * order, set to 1 in the region. The library matches labelmap images to the
 * shown image by position in the list when it finds no reference, so every
 * slice gets one; slices without region pixels get an empty run-length image
 * that takes next to no memory.
 */
export function drawOverlay(viewport: Viewport, region: BleedRegion, idOfSorted: (s: number) => string): void {
  const masks = new Map([...region.regions].map(([s, mask]) => [idOfSorted(s), mask]));
  const imageIds = viewport.getImageIds();
  const withRegion = imageIds.filter((id) => masks.has(id));
  const filled = imageLoader.createAndCacheDerivedLabelmapImages(withRegion);
  const empty = imageLoader.createAndCacheDerivedLabelmapImages(
    imageIds.filter((id) => !masks.has(id)),
    { voxelRepresentation: CoreEnums.VoxelManagerEnum.RLE },
  );
  filled.forEach((image, k) => {
    const mask = masks.get(withRegion[k])!;
    const voxels = image.voxelManager as unknown as { setAtIndex(i: number, v: number): void };
    for (let i = 0; i < mask.length; i++) if (mask[i]) voxels.setAtIndex(i, 1);
  });
  const derivedOf = new Map([...filled.map((image, k) => [withRegion[k], image.imageId] as const)]);
  let next = 0;
  const emptyIds = empty.map((image) => image.imageId);
  const derived = imageIds.map((id) => derivedOf.get(id) ?? emptyIds[next++]);
  const segmentationId = overlayIdOf(viewport);
  rememberOverlay(segmentationId, derived);
  segmentation.addSegmentations([
    {
      segmentationId,
      representation: { type: Enums.SegmentationRepresentations.Labelmap, data: { imageIds: derived, referencedImageIds: [...imageIds] } },
    },
  ]);
  segmentation.addLabelmapRepresentationToViewport(viewport.id, [{ segmentationId }]);
  segmentation.triggerSegmentationEvents.triggerSegmentationDataModified(segmentationId);
}

const worldOf = (imageId: string, [x, y]: P) => csUtils.imageToWorldCoords(imageId, [x, y]) as Types.Point3;

type Hydrated = { annotationUID?: string } | undefined;

/** The locked ABC/2 axes on the largest slice and the result arrow at the click; gives their UIDs. */
export function drawLines(viewport: Viewport, input: BleedDrawingInput): string[] {
  const { region, idOfSorted, currentId, clicked, columns } = input;
  const largestId = idOfSorted(region.largest);
  const [a, b] = region.axes.long.map((p) => worldOf(largestId, p));
  const [c, d] = region.axes.cross.map((p) => worldOf(largestId, p));
  const axesUid = csUtils.uuidv4();
  const hydrateAxes = (BidirectionalTool as unknown as { hydrate(id: string, axes: Types.Point3[][], o: object): Hydrated }).hydrate;
  hydrateAxes(viewport.id, [[a, b], [c, d]], { referencedImageId: largestId, annotationUID: axesUid, unsaved: true });
  const axes = annotationApi.state.getAnnotation(axesUid);
  if (axes) {
    axes.isLocked = true;
    axes.invalidated = true;
    annotationApi.state.triggerAnnotationCompleted(axes);
  }

  const [x, y] = clicked;
  const textAt: P = [Math.min(columns - 2, x + arrowTextOffset), Math.max(1, y - arrowTextOffset)];
  const arrowUid = csUtils.uuidv4();
  const text = `Bleed ≈ ${formatMl(region.ml)} mL · ABC/2 ${formatMl(region.abc2)} mL`;
  const hydrateArrow = (ArrowAnnotateTool as unknown as { hydrate(id: string, p: Types.Point3[], label: string, o: object): void }).hydrate;
  hydrateArrow(viewport.id, [worldOf(currentId, clicked), worldOf(currentId, textAt)], text, {
    referencedImageId: currentId,
    annotationUID: arrowUid,
    unsaved: true,
  });
  const arrow = annotationApi.state.getAnnotation(arrowUid);
  if (arrow) annotationApi.state.triggerAnnotationCompleted(arrow);
  return [axesUid, arrowUid].filter((uid) => annotationApi.state.getAnnotation(uid));
}
