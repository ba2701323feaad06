// The surface of all tissue at or above a threshold in the MPR volume, as a
// binary STL file for 3D printing. Loaded on first use. The sampled volume is
// padded with one layer below the threshold, so the surface closes at the
// volume's edge and the file is watertight; a volume whose images have not
// all loaded is refused (unloaded slices read as 0 and would become tissue).

import { cache } from '@cornerstonejs/core';
import vtkDataArray from '@kitware/vtk.js/Common/Core/DataArray';
import vtkImageData from '@kitware/vtk.js/Common/DataModel/ImageData';
import vtkImageMarchingCubes from '@kitware/vtk.js/Filters/General/ImageMarchingCubes';
import vtkSTLWriter from '@kitware/vtk.js/IO/Geometry/STLWriter';
import { isVolumeComplete, volumeLoadOf } from './volumeLoad';

export const voxelBudget = 24_000_000;

export const stlTexts = {
  noVolume: 'ไม่พบ volume',
  noTissue: 'ไม่มีเนื้อเยื่อที่ค่าถึงระดับนี้ใน series นี้',
  loading: (loaded: number, total: number) => `ภาพยังโหลดไม่ครบ (${loaded}/${total}): รอให้ครบก่อนแล้วลองใหม่`,
  failed: (failed: number) => `โหลดภาพไม่สำเร็จ ${failed} ภาพ: ไม่สร้างพื้นผิวจาก volume ที่ไม่ครบ`,
};

export const samplingStep = (x: number, y: number, z: number) => Math.max(1, Math.ceil(Math.cbrt((x * y * z) / voxelBudget)));

export interface SampledVolume {
  dims: [number, number, number];
  values: Float32Array;
}

/**
 * Every S-th voxel along each axis (z outermost, x fastest), inside one
 * padding layer of `pad` on every side.
 */
export function sampleVolume(dims: [number, number, number], step: number, valueAt: (index: number) => number, pad: number): SampledVolume {
  const [X, Y, Z] = dims;
  const n = [Math.ceil(X / step), Math.ceil(Y / step), Math.ceil(Z / step)];
  const out: [number, number, number] = [n[0] + 2, n[1] + 2, n[2] + 2];
  const values = new Float32Array(out[0] * out[1] * out[2]).fill(pad);
  for (let k = 0; k < n[2]; k++) {
    for (let j = 0; j < n[1]; j++) {
      const row = ((k + 1) * out[1] + j + 1) * out[0] + 1;
      const from = (k * step * Y + j * step) * X;
      for (let i = 0; i < n[0]; i++) values[row + i] = valueAt(from + i * step);
    }
  }
  return { dims: out, values };
}

export interface VolumeGrid {
  dims: [number, number, number];
  spacing: [number, number, number];
  origin: [number, number, number];
  valueAt(index: number): number;
}

/** The binary STL of the surface at the threshold; the triangle count and the sampling step. */
export function surfaceStl(grid: VolumeGrid, threshold: number): { bytes: ArrayBuffer; triangles: number; step: number } {
  const [sx, sy, sz] = grid.spacing;
  const step = samplingStep(...grid.dims);
  const sampled = sampleVolume(grid.dims, step, grid.valueAt, threshold - 1);
  const image = vtkImageData.newInstance();
  image.setDimensions(sampled.dims);
  image.setSpacing([sx * step, sy * step, sz * step]);
  const [ox, oy, oz] = grid.origin;
  // The padding layer lies one sample before the first voxel.
  image.setOrigin([ox - sx * step, oy - sy * step, oz - sz * step]);
  image.getPointData().setScalars(vtkDataArray.newInstance({ name: 'values', numberOfComponents: 1, values: sampled.values }));
  const cubes = vtkImageMarchingCubes.newInstance({ contourValue: threshold, computeNormals: false, mergePoints: false });
  cubes.setInputData(image);
  const surface = cubes.getOutputData();
  const triangles = surface.getNumberOfPolys();
  if (triangles === 0) throw new Error(stlTexts.noTissue);
  const writer = vtkSTLWriter.newInstance({ format: 'binary' } as never);
  writer.setInputData(surface);
  const view = writer.getOutputData() as DataView;
  return { bytes: view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength) as ArrayBuffer, triangles, step };
}

/**
 * The value at a volume index (x fastest, then y, then slice), read from
 * each slice's own array: the image loader gives each image the smallest
 * array its values fit (a slice of soft tissue only gets bytes), so one
 * array of the first slice's type would cut the values of the others.
 * Without every slice at hand, the volume's own accessor answers.
 */
export function sliceValues(dims: readonly number[], slices: (ArrayLike<number> | undefined)[], fallback: (index: number) => number): (index: number) => number {
  const plane = dims[0] * dims[1];
  if (slices.length !== dims[2] || slices.some((slice) => !slice || slice.length < plane)) return fallback;
  const arrays = slices as ArrayLike<number>[];
  return (index) => arrays[Math.floor(index / plane)][index % plane];
}

type CachedImage = { voxelManager?: { getScalarData(): ArrayLike<number> }; getPixelData(): ArrayLike<number> };

export function volumeToStl(volumeId: string, threshold: number): { file: Blob; triangles: number; step: number } {
  const volume = cache.getVolume(volumeId);
  if (!volume) throw new Error(stlTexts.noVolume);
  const load = volumeLoadOf(volumeId);
  if (load && load.failed > 0) throw new Error(stlTexts.failed(load.failed));
  if (!isVolumeComplete(load)) throw new Error(stlTexts.loading(load?.loaded ?? 0, load?.total ?? volume.imageIds.length));
  const voxels = volume.voxelManager;
  const slices = volume.imageIds.map((id) => {
    const image = cache.getImage(id) as unknown as CachedImage | undefined;
    return image?.voxelManager?.getScalarData() ?? image?.getPixelData();
  });
  const { bytes, triangles, step } = surfaceStl(
    {
      dims: volume.dimensions as [number, number, number],
      spacing: volume.spacing as [number, number, number],
      origin: volume.origin as [number, number, number],
      valueAt: sliceValues(volume.dimensions, slices, (i) => Number(voxels?.getAtIndex(i))),
    },
    threshold,
  );
  return { file: new Blob([bytes], { type: 'model/stl' }), triangles, step };
}
