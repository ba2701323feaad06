// Playing a stack viewport's images in a loop with the imaging library's
// clip player.

import { utilities } from '@cornerstonejs/tools';
import type { Types } from '@cornerstonejs/core';

export function startCinePlayer(viewport: Types.IStackViewport, fps: number): void {
  utilities.cine.playClip(viewport.element, { framesPerSecond: fps, loop: true });
}

export function stopCinePlayer(viewport: Types.IStackViewport): void {
  utilities.cine.stopClip(viewport.element);
}
