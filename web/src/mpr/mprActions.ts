// The 3D view's long tasks: the rotation movie and the surface (STL) file,
// each behind the busy overlay and ending in a note; closing the view
// cancels them (nothing is saved).

import { countUse } from '../improve/improveClient';
import { saveFile } from '../export/saveAndClipboard';
import { waitForRender } from '../export/renderWait';
import { errorText } from '../app/errorText';
import { existingEngine } from '../imaging';
import { modalityPart } from '../export/fileNames';
import { recordVideo, VideoCancelled } from '../video/recorder';
import { rotationMovie, threeDViewportId } from './constants';
import type { stlThresholds } from './constants';
import { rotate3d, threeDCanvas } from './threeD';

export interface BusyTask {
  label: string;
  done?: number;
  total?: number;
}

export interface TaskEnv {
  modality: string;
  setBusy(task: BusyTask | null): void;
  cancelled(): boolean;
  note(text: string): void;
  /** Aborts when the view closes: work still under way ends silently. */
  closed: AbortSignal;
}

export const movieLabel = 'กำลังสร้างวิดีโอ';

/** How long one frame of the movie may take to draw: seconds for a large volume on a software rasterizer. */
export const movieFrameWaitMs = 60_000;

export async function runRotationMovie(env: TaskEnv): Promise<void> {
  const canvas = threeDCanvas();
  const viewport = existingEngine()?.getViewport(threeDViewportId);
  if (!canvas || !viewport) return;
  const step = 360 / rotationMovie.frames;
  let turned = 0;
  env.setBusy({ label: movieLabel, done: 0, total: rotationMovie.frames });
  try {
    const video = await recordVideo({
      source: canvas,
      frames: rotationMovie.frames,
      fps: rotationMovie.fps,
      prepare: async () => {
        rotate3d(step);
        turned += step;
        await waitForRender(viewport, movieFrameWaitMs);
      },
      progress: (done, total) => env.setBusy({ label: movieLabel, done, total }),
      cancelled: env.cancelled,
    });
    env.setBusy(null);
    // the view closed while the last frame was made: nothing is saved
    if (env.cancelled()) return;
    if (await saveFile(`${modalityPart(env.modality)}-3d-rotation.mp4`, video, { name: 'MP4 video', extensions: ['mp4'] })) env.note('บันทึกวิดีโอ 3D แล้ว');
  } catch (error) {
    if (!(error instanceof VideoCancelled)) env.note(`บันทึกวิดีโอไม่ได้: ${errorText(error)}`);
  } finally {
    env.setBusy(null);
    rotate3d(-turned);
  }
}

export async function runSurfaceExport(env: TaskEnv, volumeId: string, choice: (typeof stlThresholds)[number]): Promise<void> {
  countUse('export-stl');
  env.setBusy({ label: 'กำลังสร้างพื้นผิว 3D (STL)…' });
  try {
    await new Promise((resolve) => setTimeout(resolve, 60));
    const { volumeToStl } = await import('./stl');
    const { file, triangles } = await volumeToStl(volumeId, choice.threshold, env.closed);
    env.setBusy(null);
    if (env.cancelled()) return;
    if (await saveFile(`${modalityPart(env.modality)}-${choice.key}.stl`, file, { name: 'STL surface', extensions: ['stl'] })) {
      env.note(`บันทึก STL แล้ว: ${triangles.toLocaleString()} สามเหลี่ยม · ${(file.size / 1_000_000).toFixed(1)} MB`);
    }
  } catch (error) {
    if (!env.closed.aborted) env.note(`สร้าง STL ไม่ได้: ${errorText(error)}`);
  } finally {
    env.setBusy(null);
  }
}
