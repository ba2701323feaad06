// The surface of all tissue at or above a threshold in the MPR volume, as a
// binary STL file for 3D printing. Loaded on first use. The page samples the
// volume a few slices at a time, yielding between them, and a worker of its
// own extracts and writes the surface, so the page answers while a large
// volume is worked on. The sampled volume is padded with one layer below the
// threshold, so the surface closes at the volume's edge and the file is
// watertight; a volume whose images have not all loaded is refused (unloaded
// slices read as 0 and would become tissue).

import { cache } from '@cornerstonejs/core';
import { noTissueText } from './stlSurface';
import type { SampledGrid } from './stlSurface';
import { isVolumeComplete, volumeLoadOf } from './volumeLoad';
import { nextTask } from './nextTask';

export const voxelBudget = 24_000_000;

export const stlTexts = {
  noVolume: 'ไม่พบ volume',
  noTissue: noTissueText,
  loading: (loaded: number, total: number) => `ภาพยังโหลดไม่ครบ (${loaded}/${total}): รอให้ครบก่อนแล้วลองใหม่`,
  failed: (failed: number) => `โหลดภาพไม่สำเร็จ ${failed} ภาพ: ไม่สร้างพื้นผิวจาก volume ที่ไม่ครบ`,
};

/** The export was given up because its view closed. */
export class StlCancelled extends Error {
  constructor() {
    super('STL cancelled');
  }
}

export const samplingStep = (x: number, y: number, z: number) => Math.max(1, Math.ceil(Math.cbrt((x * y * z) / voxelBudget)));

export interface SampledVolume {
  dims: [number, number, number];
  values: Float32Array;
}

/** Every S-th voxel along each axis inside one padding layer: the padded sample counts. */
export function sampledDims(dims: readonly number[], step: number): [number, number, number] {
  return [Math.ceil(dims[0] / step) + 2, Math.ceil(dims[1] / step) + 2, Math.ceil(dims[2] / step) + 2];
}

/**
 * Fills the sample slices [from, to) of a padded sample array: every S-th
 * voxel along each axis (x fastest), each at one sample in from the edge.
 */
export function sampleSlices(out: SampledVolume, dims: readonly number[], step: number, valueAt: (index: number) => number, from: number, to: number): void {
  const [X, Y] = dims;
  const [nx, ny] = [out.dims[0] - 2, out.dims[1] - 2];
  for (let k = from; k < to; k++) {
    for (let j = 0; j < ny; j++) {
      const row = ((k + 1) * out.dims[1] + j + 1) * out.dims[0] + 1;
      const first = (k * step * Y + j * step) * X;
      for (let i = 0; i < nx; i++) out.values[row + i] = valueAt(first + i * step);
    }
  }
}

/** Every S-th voxel along each axis (z outermost, x fastest), inside one padding layer of `pad` on every side. */
export function sampleVolume(dims: [number, number, number], step: number, valueAt: (index: number) => number, pad: number): SampledVolume {
  const out: SampledVolume = { dims: sampledDims(dims, step), values: new Float32Array(0) };
  out.values = new Float32Array(out.dims[0] * out.dims[1] * out.dims[2]).fill(pad);
  sampleSlices(out, dims, step, valueAt, 0, out.dims[2] - 2);
  return out;
}

/** Work on the page's thread between two yields, in ms. */
const sliceBudgetMs = 12;

/** `sampleVolume`, a few slices at a time with a yield between them; stops when the signal aborts. */
async function sampleVolumeYielding(dims: [number, number, number], step: number, valueAt: (index: number) => number, pad: number, signal?: AbortSignal): Promise<SampledVolume> {
  const out: SampledVolume = { dims: sampledDims(dims, step), values: new Float32Array(0) };
  out.values = new Float32Array(out.dims[0] * out.dims[1] * out.dims[2]).fill(pad);
  const slices = out.dims[2] - 2;
  let started = performance.now();
  for (let k = 0; k < slices; k++) {
    sampleSlices(out, dims, step, valueAt, k, k + 1);
    if (performance.now() - started > sliceBudgetMs) {
      await nextTask();
      if (signal?.aborted) throw new StlCancelled();
      started = performance.now();
    }
  }
  return out;
}

export interface VolumeGrid {
  dims: [number, number, number];
  spacing: [number, number, number];
  origin: [number, number, number];
  valueAt(index: number): number;
}

/** The padded samples of a volume as a grid in millimetres: the padding layer lies one sample before the first voxel. */
export function sampledGrid(grid: VolumeGrid, step: number, samples: SampledVolume): SampledGrid {
  const spacing = grid.spacing.map((s) => s * step) as [number, number, number];
  const origin = grid.origin.map((o, axis) => o - spacing[axis]) as [number, number, number];
  return { dims: samples.dims, spacing, origin, values: samples.values };
}

/** The surface of the samples, made by the surface worker; the worker ends with the answer or the abort. */
function surfaceInWorker(grid: SampledGrid, threshold: number, signal?: AbortSignal): Promise<{ bytes: ArrayBuffer; triangles: number }> {
  const worker = new Worker(new URL('./stl.worker.ts', import.meta.url), { type: 'module' });
  return new Promise((resolve, reject) => {
    const end = () => {
      worker.terminate();
      signal?.removeEventListener('abort', aborted);
    };
    const aborted = () => {
      end();
      reject(new StlCancelled());
    };
    signal?.addEventListener('abort', aborted, { once: true });
    worker.onmessage = (event: MessageEvent<{ surface: { bytes: ArrayBuffer; triangles: number } } | { error: string }>) => {
      end();
      if ('error' in event.data) reject(new Error(event.data.error));
      else resolve(event.data.surface);
    };
    worker.onerror = (event) => {
      end();
      reject(new Error(event.message || 'STL worker failed'));
    };
    worker.postMessage({ grid, threshold }, [grid.values.buffer]);
  });
}

/** The binary STL of the grid's surface at the threshold (the grid sampled on this thread, the surface made in the worker). */
export async function gridToStl(grid: VolumeGrid, threshold: number, signal?: AbortSignal): Promise<{ bytes: ArrayBuffer; triangles: number; step: number }> {
  const step = samplingStep(...grid.dims);
  const samples = await sampleVolumeYielding(grid.dims, step, grid.valueAt, threshold - 1, signal);
  const surface = await surfaceInWorker(sampledGrid(grid, step, samples), threshold, signal);
  return { ...surface, step };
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

/** The STL file of the volume's surface at the threshold; rejects with `StlCancelled` when the signal aborts. */
export async function volumeToStl(volumeId: string, threshold: number, signal?: AbortSignal): Promise<{ file: Blob; triangles: number; step: number }> {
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
  const { bytes, triangles, step } = await gridToStl(
    {
      dims: volume.dimensions as [number, number, number],
      spacing: volume.spacing as [number, number, number],
      origin: volume.origin as [number, number, number],
      valueAt: sliceValues(volume.dimensions, slices, (i) => Number(voxels?.getAtIndex(i))),
    },
    threshold,
    signal,
  );
  return { file: new Blob([bytes], { type: 'model/stl' }), triangles, step };
}
