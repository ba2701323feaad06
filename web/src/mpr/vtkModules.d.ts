// vtk.js ships no type declarations for the marching-cubes filter.
declare module '@kitware/vtk.js/Filters/General/ImageMarchingCubes' {
  import type vtkImageData from '@kitware/vtk.js/Common/DataModel/ImageData';
  import type vtkPolyData from '@kitware/vtk.js/Common/DataModel/PolyData';
  interface vtkImageMarchingCubes {
    setInputData(data: vtkImageData): void;
    getOutputData(): vtkPolyData;
  }
  const factory: {
    newInstance(options: { contourValue: number; computeNormals: boolean; mergePoints: boolean }): vtkImageMarchingCubes;
  };
  export default factory;
}
