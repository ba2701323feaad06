// DICOM texts of the image a viewport shows now, read as the corner text reads them.

import type { Types } from '@cornerstonejs/core';
import { metadataOf } from '../corner/imageReads';
import { dicomStringReader } from '../dicom/dicomText';

export function currentText(viewport: Types.IStackViewport, keyword: string): string {
  const imageId = viewport.getCurrentImageId();
  return dicomStringReader(imageId)(metadataOf(imageId)?.[keyword]);
}

/** The modality of the current image: windows are shared only between images of one modality. */
export const currentModality = (viewport: Types.IStackViewport) => currentText(viewport, 'Modality');
