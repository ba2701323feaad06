// The window's side of video: the encoder check at start, and recording the
// active series behind the window's progress overlay.

import type { Types } from '@cornerstonejs/core';
import { useEffect } from 'react';
import type { AppCtx } from '../app/flows/context';
import { recordCineVideo } from './cine';
import { defaultCineRate } from './frameRate';
import { probeVideoSupport } from './support';

/** When the encoder check settles, its answer becomes `canEncodeVideo`. */
export function useVideoProbe(ctx: AppCtx): void {
  useEffect(() => {
    let live = true;
    void probeVideoSupport().then((answer) => {
      if (live) ctx.store.set({ canEncodeVideo: answer });
    });
    return () => {
      live = false;
    };
  }, [ctx]);
}

/** Records the active cell's series at its cine rate (running, else its own), with the overlay's progress and cancel. */
export function recordActiveSeries(ctx: AppCtx) {
  return async (viewport: Types.IStackViewport): Promise<{ video: Uint8Array; fps: number }> => {
    const { store } = ctx;
    const s = store.state;
    const fps = s.cine && s.cine.cell === s.active ? s.cine.fps : defaultCineRate(viewport);
    store.held.videoCancelled = false;
    store.set({ cine: null, videoProgress: { done: 0, total: viewport.getImageIds().length } });
    try {
      const video = await recordCineVideo(
        viewport,
        fps,
        (done, total) => {
          if (!store.held.videoCancelled) store.set({ videoProgress: { done, total } });
        },
        () => store.held.videoCancelled,
      );
      return { video, fps };
    } finally {
      store.set({ videoProgress: null });
    }
  };
}
