// Writes generated CT series into a folder for the program tests of export,
// MPR and video.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { syntheticDicom } from '../../src/testing/syntheticDicom';
import { launch, removeDir, tempDir } from './harness';
import type { Program } from './harness';
import { openedAndStill } from './programSession';

export interface SeriesOptions {
  slices: number;
  size: number;
  modality?: string;
  spacing?: number;
  /** Distance between slices in mm (also the thickness). */
  step?: number;
  seriesUID?: string;
  /** Stored value at (x, y, slice); the rescale is −1024. */
  value(x: number, y: number, slice: number): number;
}

export function writeSeries(folder: string, o: SeriesOptions): void {
  mkdirSync(folder, { recursive: true });
  const step = o.step ?? 2;
  for (let k = 0; k < o.slices; k++) {
    const pixels = new Uint16Array(o.size * o.size);
    for (let y = 0; y < o.size; y++) for (let x = 0; x < o.size; x++) pixels[y * o.size + x] = o.value(x, y, k);
    const file = syntheticDicom({
      rows: o.size,
      columns: o.size,
      pixels,
      modality: o.modality ?? 'CT',
      rescale: { slope: 1, intercept: -1024 },
      windows: [{ center: 40, width: 400 }],
      seriesUID: o.seriesUID ?? '2.25.7001.1',
      studyUID: '2.25.7001',
      sopUID: `${o.seriesUID ?? '2.25.7001.1'}.${k + 1}`,
      instanceNumber: k + 1,
      position: [0, 0, -k * step],
      pixelSpacing: o.spacing ?? 1,
      thickness: step,
    });
    writeFileSync(path.join(folder, `${String(k + 1).padStart(3, '0')}.dcm`), file);
  }
}

/** Starts the program on a folder of generated series and waits for its first image and the end of its batch. */
export async function launchWithSeries(prefix: string, write: (dir: string) => void): Promise<{ program: Program; dir: string; close(): Promise<void> }> {
  const dir = tempDir(prefix);
  write(dir);
  // a display of its own: windows of other tests mapped under the pointer send the page real moves mid-drag
  const program = await launch({ args: [dir], privateDisplay: true });
  // The first image shows while the rest of the folder is still read; the batch's end places the series again.
  await openedAndStill(program);
  return {
    program,
    dir,
    async close() {
      await program.kill();
      removeDir(program.dataHome);
      removeDir(dir);
    },
  };
}
