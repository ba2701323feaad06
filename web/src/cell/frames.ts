// Work coalesced to at most once per animation frame.

export interface FrameTask {
  request(): void;
  cancel(): void;
}

export function perFrame(run: () => void): FrameTask {
  let handle: number | undefined;
  return {
    request() {
      if (handle !== undefined) return;
      handle = requestAnimationFrame(() => {
        handle = undefined;
        run();
      });
    },
    cancel() {
      if (handle !== undefined) cancelAnimationFrame(handle);
      handle = undefined;
    },
  };
}
