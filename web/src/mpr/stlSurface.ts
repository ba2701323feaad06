// The surface of a sampled volume at a threshold, written as a binary STL
// file: vtk.js's marching cubes (points not merged, no normals) and its
// binary STL writer. Runs in the surface worker, so it touches no page
// objects. The cubes are visited in the filter's own order (slices outermost)
// a block of slices at a time, and each block's triangles are written before
// the next block is made: the file is the same as from one pass over the
// whole volume, but the filter's growing lists of points hold one block, not
// the whole surface (millions of triangles of a skin surface would otherwise
// take gigabytes of the heap).

import vtkPolyData from '@kitware/vtk.js/Common/DataModel/PolyData';
import vtkImageMarchingCubes from '@kitware/vtk.js/Filters/General/ImageMarchingCubes';
import vtkSTLWriter from '@kitware/vtk.js/IO/Geometry/STLWriter';

export const noTissueText = 'ไม่มีเนื้อเยื่อที่ค่าถึงระดับนี้ใน series นี้';

/** Samples of a volume on a regular grid, x fastest, then y, then slice. */
export interface SampledGrid {
  dims: [number, number, number];
  /** Millimetres between samples along each axis. */
  spacing: [number, number, number];
  /** Position of the first sample. */
  origin: [number, number, number];
  values: Float32Array;
}

/** Slices of cubes per block. */
const blockSlices = 8;

const headerBytes = 84;
const triangleBytes = 50;

/** The binary STL of the surface at the threshold and its triangle count. */
export function surfaceStl(grid: SampledGrid, threshold: number): { bytes: ArrayBuffer; triangles: number } {
  const [X, Y, Z] = grid.dims;
  const cubes = vtkImageMarchingCubes.newInstance({ contourValue: threshold, computeNormals: false, mergePoints: false });
  const extent = [0, X - 1, 0, Y - 1, 0, Z - 1];
  const slice = X * Y;
  const blocks: Uint8Array[] = [];
  let triangles = 0;
  for (let k0 = 0; k0 < Z - 1; k0 += blockSlices) {
    const points: number[] = [];
    const polys: number[] = [];
    for (let k = k0; k < Math.min(Z - 1, k0 + blockSlices); k++) {
      for (let j = 0; j < Y - 1; j++) {
        for (let i = 0; i < X - 1; i++) cubes.produceTriangles(threshold, i, j, k, extent, slice, grid.dims, grid.origin, grid.spacing, grid.values, points, polys, []);
      }
    }
    if (polys.length === 0) continue;
    const surface = vtkPolyData.newInstance();
    surface.getPoints().setData(Float32Array.from(points), 3);
    surface.getPolys().setData(Uint32Array.from(polys));
    const view = vtkSTLWriter.writeSTL(surface, 'binary' as never) as unknown as DataView;
    const count = view.getUint32(80, true);
    blocks.push(new Uint8Array(view.buffer, view.byteOffset + headerBytes, triangleBytes * count));
    triangles += count;
  }
  if (triangles === 0) throw new Error(noTissueText);
  const file = new Uint8Array(headerBytes + triangleBytes * triangles);
  new DataView(file.buffer).setUint32(80, triangles, true);
  let at = headerBytes;
  for (const block of blocks) {
    file.set(block, at);
    at += block.length;
  }
  return { bytes: file.buffer, triangles };
}
