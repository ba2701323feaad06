import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import vtkDataArray from '@kitware/vtk.js/Common/Core/DataArray';
import vtkImageData from '@kitware/vtk.js/Common/DataModel/ImageData';
import vtkImageMarchingCubes from '@kitware/vtk.js/Filters/General/ImageMarchingCubes';
import vtkSTLWriter from '@kitware/vtk.js/IO/Geometry/STLWriter';
import { sampledGrid, sampleVolume, samplingStep, sliceValues, stlTexts } from './stl';
import type { VolumeGrid } from './stl';
import { surfaceStl as samplesToStl } from './stlSurface';
import type { SampledGrid } from './stlSurface';

const dir = mkdtempSync(path.join(os.tmpdir(), 'vx-stl-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe('STL sampling', () => {
  it.each([
    [[400, 300, 200], 1],
    [[24_000_000, 1, 1], 1],
    [[24_000_001, 1, 1], 2],
    [[512, 512, 600], 2],
    [[512, 512, 2000], 3],
  ])('%j voxels: step %i', (dims, step) => expect(samplingStep(...(dims as [number, number, number]))).toBe(step));

  it('takes every S-th voxel, z outermost, odd sizes rounding up, inside a padding layer', () => {
    const dims: [number, number, number] = [5, 3, 3];
    const s = sampleVolume(dims, 2, (i) => i, -1);
    expect(s.dims).toEqual([3 + 2, 2 + 2, 2 + 2]);
    const at = (i: number, j: number, k: number) => s.values[(k * s.dims[1] + j) * s.dims[0] + i];
    // sample (i, j, k) sits at padded (i + 1, j + 1, k + 1) and holds voxel (2i, 2j, 2k)
    expect(at(1, 1, 1)).toBe(0);
    expect(at(3, 1, 1)).toBe(4);
    expect(at(2, 2, 1)).toBe(2 + 2 * 5);
    expect(at(2, 1, 2)).toBe(2 + 2 * 15);
    expect([at(0, 1, 1), at(4, 1, 1), at(1, 0, 1), at(1, 3, 1), at(1, 1, 0), at(1, 1, 3)]).toEqual([-1, -1, -1, -1, -1, -1]);
  });
});

describe('STL values of a volume', () => {
  const dims = [2, 2, 3];
  const fallback = () => -1;

  it("reads each slice in its own type: a byte slice does not cut a 16-bit one's values", () => {
    const slices = [Uint8Array.of(40, 40, 40, 40), Int16Array.of(40, 1500, -1000, 40), Float32Array.of(0.5, 1, 2, 3)];
    const at = sliceValues(dims, slices, fallback);
    expect([0, 4, 5, 6, 7, 8, 11].map(at)).toEqual([40, 40, 1500, -1000, 40, 0.5, 3]);
  });

  it.each([
    ['a slice missing', [Uint8Array.of(1, 1, 1, 1), undefined, Uint8Array.of(1, 1, 1, 1)]],
    ['a slice too short', [Uint8Array.of(1, 1, 1, 1), Uint8Array.of(1), Uint8Array.of(1, 1, 1, 1)]],
    ['too few slices', [Uint8Array.of(1, 1, 1, 1)]],
  ])('asks the volume with %s', (_, slices) => expect(sliceValues(dims, slices, fallback)(0)).toBe(-1));
});

/** What the surface worker is given for a volume: its samples, padded with one layer below the threshold. */
const samplesOf = (grid: VolumeGrid, threshold: number, step = 1) => sampledGrid(grid, step, sampleVolume(grid.dims, step, grid.valueAt, threshold - 1));

/** The surface as vtk.js makes it in one pass over the whole grid, written with its STL writer. */
function onePassStl(grid: SampledGrid, threshold: number): Uint8Array {
  const image = vtkImageData.newInstance();
  image.setDimensions(grid.dims);
  image.setSpacing(grid.spacing);
  image.setOrigin(grid.origin);
  image.getPointData().setScalars(vtkDataArray.newInstance({ name: 'values', numberOfComponents: 1, values: grid.values }));
  const cubes = vtkImageMarchingCubes.newInstance({ contourValue: threshold, computeNormals: false, mergePoints: false });
  cubes.setInputData(image);
  const writer = vtkSTLWriter.newInstance({ format: 'binary' } as never);
  writer.setInputData(cubes.getOutputData());
  const view = writer.getOutputData() as DataView;
  return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
}

describe('STL surface', () => {
  // A 20 mm bone block that touches three faces of a 24 × 20 × 16 volume: without the padding it would be open there.
  const grid = {
    dims: [24, 20, 16] as [number, number, number],
    spacing: [1, 1.5, 2] as [number, number, number],
    origin: [-10, 5, 100] as [number, number, number],
    valueAt: (index: number) => {
      const x = index % 24;
      const y = Math.floor(index / 24) % 20;
      const z = Math.floor(index / 480);
      return x < 12 && y >= 6 && z >= 3 ? 700 : 40;
    },
  };

  it('writes 84 + 50 T bytes with the count T, closed and with positive volume (admesh)', () => {
    const { bytes, triangles } = samplesToStl(samplesOf(grid, 250), 250);
    expect(bytes.byteLength).toBe(84 + 50 * triangles);
    expect(new DataView(bytes).getUint32(80, true)).toBe(triangles);
    const file = path.join(dir, 'block.stl');
    writeFileSync(file, new Uint8Array(bytes));
    const report = execFileSync('admesh', [file]).toString();
    expect(report).toMatch(new RegExp(`Number of facets\\s*:\\s*${triangles}`));
    expect(report).toMatch(/Number of parts\s*:\s*1\b/);
    expect(report).toMatch(/Facets reversed\s*:\s*0\b/);
    expect(report).toMatch(/Backwards edges\s*:\s*0\b/);
    for (const line of ['Facets with 1 disconnected edge', 'Facets with 2 disconnected edges', 'Facets with 3 disconnected edges']) {
      expect(report).toMatch(new RegExp(`${line}\\s*:\\s*0\\b`));
    }
    const volume = Number(/Volume\s*:\s*([-\d.e+]+)/.exec(report)?.[1]);
    // 12 × 14 × 13 voxels of 3 mm³, give or take the half-voxel rounding of the surface
    expect(volume).toBeGreaterThan(0.7 * 12 * 14 * 13 * 3);
    expect(volume).toBeLessThan(1.4 * 12 * 14 * 13 * 3);
  });

  it('made a block of slices at a time, is byte for byte the one-pass surface of the filter', () => {
    // a ball and a slanted slab crossing many block boundaries, at a sampling step of 2
    const big: VolumeGrid = {
      dims: [40, 36, 70],
      spacing: [0.7, 0.7, 1.25],
      origin: [-14, -12.6, -40],
      valueAt: (index) => {
        const x = index % 40;
        const y = Math.floor(index / 40) % 36;
        const z = Math.floor(index / 1440);
        const ball = (x - 20) ** 2 + (y - 18) ** 2 + ((z - 35) * 1.8) ** 2 < 150;
        return ball || Math.abs(x + z / 2 - 40) < 3 ? 900 : -500 + ((x * 7 + y * 3 + z) % 50);
      },
    };
    const samples = samplesOf(big, 250, 2);
    expect(samples.dims).toEqual([22, 20, 37]);
    const { bytes, triangles } = samplesToStl(samples, 250);
    expect(triangles).toBeGreaterThan(1000);
    expect(Buffer.from(bytes).equals(Buffer.from(onePassStl(samples, 250)))).toBe(true);
  });

  it('fails with the no-tissue text above every value', () => {
    expect(() => samplesToStl(samplesOf(grid, 2000), 2000)).toThrow(stlTexts.noTissue);
  });
});
