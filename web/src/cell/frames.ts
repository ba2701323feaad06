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

/**
 * Work run at once, and then at most once per `ms` while requests keep
 * coming, the last request always run: the end state is never lost.
 */
export function atMostEvery(ms: number, run: () => void): FrameTask {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let pending = false;
  const fire = () => {
    timer = undefined;
    if (!pending) return;
    pending = false;
    run();
    timer = setTimeout(fire, ms);
  };
  return {
    request() {
      pending = true;
      if (timer === undefined) fire();
    },
    cancel() {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      pending = false;
    },
  };
}
