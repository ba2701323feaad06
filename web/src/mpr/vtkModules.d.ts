// vtk.js ships no type declarations for the marching-cubes filter.
declare module '@kitware/vtk.js/Filters/General/ImageMarchingCubes' {
  import type vtkImageData from '@kitware/vtk.js/Common/DataModel/ImageData';
  import type vtkPolyData from '@kitware/vtk.js/Common/DataModel/PolyData';
  interface vtkImageMarchingCubes {
    setInputData(data: vtkImageData): void;
    getOutputData(): vtkPolyData;
    /** Appends the triangles of the cube at (i, j, k) to `points` and `polys`, as the filter does for every cube. */
    produceTriangles(
      contourValue: number,
      i: number,
      j: number,
      k: number,
      extent: number[],
      slice: number,
      dims: number[],
      origin: number[],
      spacing: number[],
      scalars: ArrayLike<number>,
      points: number[],
      polys: number[],
      normals: number[],
    ): void;
  }
  const factory: {
    newInstance(options: { contourValue: number; computeNormals: boolean; mergePoints: boolean }): vtkImageMarchingCubes;
  };
  export default factory;
}
