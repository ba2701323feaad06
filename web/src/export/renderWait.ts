// Waiting for a viewport to show what it was just told to show: a render is
// requested and the wait ends at the next image-rendered event, or after
// 3 s, whichever comes first.

import { Enums } from '@cornerstonejs/core';

export const renderWaitMs = 3000;

export interface RenderableViewport {
  element: HTMLElement;
  render(): void;
}

export function waitForRender(viewport: RenderableViewport, limitMs = renderWaitMs): Promise<void> {
  return new Promise((resolve) => {
    const element = viewport.element;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const done = () => {
      element.removeEventListener(Enums.Events.IMAGE_RENDERED, done);
      if (timer !== undefined) clearTimeout(timer);
      resolve();
    };
    element.addEventListener(Enums.Events.IMAGE_RENDERED, done);
    timer = setTimeout(done, limitMs);
    try {
      viewport.render();
    } catch {
      done();
    }
  });
}
