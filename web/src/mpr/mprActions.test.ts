// The 3D view's long tasks stop with the view: once it has closed (the
// cancel flag set by its unmount), nothing is saved and nothing is said.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const saved: string[] = [];
const frames = { total: 0 };
vi.mock('../export/saveAndClipboard', () => ({
  saveFile: vi.fn(async (name: string) => {
    saved.push(name);
    return true;
  }),
}));
vi.mock('../export/renderWait', () => ({ waitForRender: async () => {} }));
vi.mock('../imaging', () => ({ existingEngine: () => ({ getViewport: () => ({}) }) }));
vi.mock('../improve/improveClient', () => ({ countUse: () => {} }));
vi.mock('./threeD', () => ({ rotate3d: () => {}, threeDCanvas: () => ({}) }));
vi.mock('./stl', () => ({ volumeToStl: () => ({ file: new Blob([new Uint8Array(134)]), triangles: 1 }) }));
vi.mock('../video/recorder', async (original) => {
  const { VideoCancelled } = await original<typeof import('../video/recorder')>();
  return {
    VideoCancelled,
    // frames are made until the cancel check says stop
    recordVideo: async (o: { frames: number; prepare(): Promise<void>; cancelled(): boolean; progress(d: number, t: number): void }) => {
      for (let i = 0; i < o.frames; i++) {
        if (o.cancelled()) throw new VideoCancelled();
        await o.prepare();
        frames.total += 1;
        o.progress(i + 1, o.frames);
      }
      return new Uint8Array(8);
    },
  };
});

const { runRotationMovie, runSurfaceExport } = await import('./mprActions');

function env(closeAfterFrames: number) {
  const notes: string[] = [];
  const busy: unknown[] = [];
  // the view's close signal aborts as the cancel flag turns
  const view = new AbortController();
  const cancelled = () => {
    if (frames.total >= closeAfterFrames) view.abort();
    return view.signal.aborted;
  };
  return {
    notes,
    busy,
    env: { modality: 'CT', setBusy: (b: unknown) => busy.push(b), cancelled, note: (t: string) => notes.push(t), closed: view.signal },
  };
}

beforeEach(() => {
  saved.length = 0;
  frames.total = 0;
});

describe('the 3D view closing during a long task', () => {
  it.each([
    ['during the movie', 10, [], []],
    ['as its last frame is made', 90, [], []],
    ['never', Infinity, ['CT-3d-rotation.mp4'], ['บันทึกวิดีโอ 3D แล้ว']],
  ])('the movie, closed %s: saves %j, says %j', async (_when, closeAfter, files, notes) => {
    const run = env(closeAfter);
    await runRotationMovie(run.env);
    expect(saved).toEqual(files);
    expect(run.notes).toEqual(notes);
    expect(run.busy.at(-1)).toBeNull();
  });

  it('the surface, closed while it was made: saves nothing', async () => {
    const run = env(0);
    await runSurfaceExport(run.env, 'volume-1', { key: 'bone', threshold: 250 } as never);
    expect([saved, run.notes]).toEqual([[], []]);
  });
});
