// The `dsa` image loader and the metadata of subtraction ids: a subtraction
// image is the live frame's record with the subtracted Float32 pixels, shown
// around 0 at the run's width; its metadata is the live frame's except the
// window and the modality LUT.

import { imageLoader, metaData, utilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { dsaScheme, dsaSource, isDsaId } from './ids';
import { dsaRunOf, loadRunFrames, setDsaRegistration } from './runs';
import { subtractFrames, subtractionWidth, valueRange } from './pixels';

export const dsaOffText = 'DSA is off for this run';
const providerPriority = 20000;
const widthBeforeFirstImage = 400;

async function subtractionImage(imageId: string): Promise<Types.IImage> {
  const frameId = dsaSource(imageId);
  const run = dsaRunOf(frameId);
  if (!run) throw new Error(dsaOffText);
  const [live, mask] = await loadRunFrames(frameId, run);
  if (live.color || mask.color || live.numberOfComponents > 1) throw new Error('DSA ใช้ได้กับภาพขาวดำเท่านั้น');
  const width = live.columns;
  const height = live.rows;
  const values = subtractFrames(live.getPixelData(), mask.getPixelData(), width, height, run.dx, run.dy);
  const { min, max } = valueRange(values);
  run.width ??= subtractionWidth(min, max);
  const voxelManager = utilities.VoxelManager.createImageVoxelManager({ width, height, scalarData: values, numberOfComponents: 1 });
  return {
    ...live,
    imageId,
    getPixelData: () => values,
    voxelManager,
    dataType: 'Float32Array',
    minPixelValue: min,
    maxPixelValue: max,
    windowCenter: 0,
    windowWidth: run.width,
    slope: 1,
    intercept: 0,
    invert: false,
    photometricInterpretation: 'MONOCHROME2',
    voiLUTFunction: undefined,
    sizeInBytes: values.byteLength,
    preScale: undefined,
    isPreScaled: false,
    cachedLut: undefined,
  } as unknown as Types.IImage;
}

function subtractionMetadata(type: string, imageId: string): unknown {
  if (!isDsaId(imageId)) return undefined;
  const frameId = dsaSource(imageId);
  if (type === 'voiLutModule') return { windowCenter: [0], windowWidth: [dsaRunOf(frameId)?.width ?? widthBeforeFirstImage] };
  if (type === 'modalityLutModule') return { rescaleSlope: 1, rescaleIntercept: 0 };
  return metaData.get(type, frameId);
}

let registered = false;

function registerDsa(): void {
  if (registered) return;
  registered = true;
  imageLoader.registerImageLoader(dsaScheme, ((imageId: string) => ({ promise: subtractionImage(imageId) })) as never);
  metaData.addProvider(subtractionMetadata as never, providerPriority);
}

setDsaRegistration(registerDsa);
