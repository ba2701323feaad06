// Library code the page never runs, kept out of what it loads at start:
// - the imaging library's mesh readers (PLY, STL, OBJ and VTK's XML format,
//   with an XML builder, a DOM and a YAML reader behind them): this program
//   shows no surface meshes; its own STL export writes, it never reads;
// - the WebGPU half of the renderer's profiles: the page renders with WebGL;
// - the DICOM image loader's decoders and their WebAssembly glue, which its
//   index re-exports: they run in the decoding workers, built apart, and the
//   page's own thread only calls the loader's set-up and file loader. The
//   loader's modules are marked free of side effects for the page's build, so
//   what the page does not use of them is left out.
// A stubbed reader that is used all the same fails with a message that says so.

import type { Plugin } from 'vite';

const stubs: { file: string; code: string }[] = [
  ...['IO/Geometry/PLYReader.js', 'IO/Geometry/STLReader.js', 'IO/Misc/OBJReader.js', 'IO/XML/XMLPolyDataReader.js'].map((file) => ({
    file: `@kitware/vtk.js/${file}`,
    code: `const unused = () => { throw new Error('${file}: this program reads no meshes'); };
export default { newInstance: unused, extend: unused };`,
  })),
  ...['Rendering/WebGPU/Profiles/Geometry.js', 'Rendering/WebGPU/Profiles/Volume.js'].map((file) => ({
    file: `@kitware/vtk.js/${file}`,
    code: 'export {};',
  })),
];

const imageLoaderModule = /@cornerstonejs\/dicom-image-loader\/dist\/esm\//;

export function unusedLibraryParts(): Plugin {
  return {
    name: 'velumix-unused-library-parts',
    enforce: 'pre',
    load(id) {
      const path = id.split('?')[0].replace(/\\/g, '/');
      return stubs.find((stub) => path.endsWith(`/node_modules/${stub.file}`))?.code ?? null;
    },
    transform(code, id) {
      const path = id.split('?')[0].replace(/\\/g, '/');
      if (!imageLoaderModule.test(path)) return null;
      return { code, map: null, moduleSideEffects: false };
    },
  };
}
