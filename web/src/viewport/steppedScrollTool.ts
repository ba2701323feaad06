// The wheel's scroll tool (`StackScroll`): one image per wheel step, as the
// tools library's own, with each step shown in a frame of its own
// (`WheelSteps`); dragging scrolls as the library's tool does.

import { cache, Enums, getEnabledElement, utilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { StackScrollTool } from '@cornerstonejs/tools';
import { WheelSteps } from './wheelSteps';
import type { Direction } from './wheelSteps';

type Viewport = Types.IViewport & {
  getTargetImageIdIndex?(): number;
  getImageIds?(): string[];
  getSliceIndex(): number;
  getNumberOfSlices(): number;
  getVolumeId?(): string;
};

interface WheelDetail {
  element: HTMLDivElement;
  wheel: { direction: number };
}

/** Where the viewport is going: the image it was last told to show, or its slice. */
function positionOf(viewport: Viewport): number {
  return typeof viewport.getTargetImageIdIndex === 'function' ? viewport.getTargetImageIdIndex() : viewport.getSliceIndex();
}

const stepsOfViewport = new WeakMap<object, WheelSteps>();

export class SteppedScrollTool extends StackScrollTool {
  static toolName = 'StackScroll';

  mouseWheelCallback(evt: { detail: WheelDetail }): void {
    const { element, wheel } = evt.detail;
    const viewport = getEnabledElement(element)?.viewport as Viewport | undefined;
    if (!viewport || !wheel.direction) return;
    const invert = (this.configuration as { invert?: boolean }).invert === true;
    this.stepsOf(viewport).add(Math.sign(wheel.direction) * (invert ? -1 : 1));
  }

  private stepsOf(viewport: Viewport): WheelSteps {
    let steps = stepsOfViewport.get(viewport);
    if (!steps) {
      steps = new WheelSteps(
        (direction) => this.moveOne(viewport, direction),
        (direction) => this.room(viewport, direction),
      );
      const drawn = steps;
      viewport.element.addEventListener(Enums.Events.IMAGE_RENDERED, () => drawn.drawn());
      stepsOfViewport.set(viewport, steps);
    }
    return steps;
  }

  /** Images beyond the one the viewport is going to, that way (a looping stack has room all round). */
  private room(viewport: Viewport, direction: Direction): number {
    const count = viewport.getNumberOfSlices();
    if ((this.configuration as { loop?: boolean }).loop) return count;
    const at = positionOf(viewport);
    return direction > 0 ? count - 1 - at : at;
  }

  private moveOne(viewport: Viewport, direction: Direction): false | { loaded: boolean } {
    const { debounceIfNotLoaded, loop, scrollSlabs } = this.configuration as { debounceIfNotLoaded?: boolean; loop?: boolean; scrollSlabs?: boolean };
    // a step still waiting when its cell closed finds its viewport gone
    if (getEnabledElement(viewport.element)?.viewport !== viewport) return false;
    const before = positionOf(viewport);
    utilities.scroll(viewport as never, {
      delta: direction,
      debounceLoading: debounceIfNotLoaded,
      loop,
      volumeId: typeof viewport.getVolumeId === 'function' ? viewport.getVolumeId() : undefined,
      scrollSlabs,
    });
    const after = positionOf(viewport);
    if (after === before) return false;
    // a stack's image may still be on its way; a volume's slices are all there
    const imageId = typeof viewport.getTargetImageIdIndex === 'function' ? viewport.getImageIds?.()[after] : undefined;
    return { loaded: imageId === undefined || cache.isLoaded(imageId) };
  }
}
