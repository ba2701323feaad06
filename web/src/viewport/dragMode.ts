// The drags of the mouse's side buttons: a length measurement, zoom about
// the press point, window width and level, pan, or scrolling the stack.
// The grid cell calls `move` with the pointer's canvas point and its
// movement in screen pixels since the last event, and `end` on release.

import { utilities as coreUtilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { annotation as annotations, LengthTool, utilities as toolUtilities } from '@cornerstonejs/tools';
import type { Types as ToolTypes } from '@cornerstonejs/tools';
import { currentWindow, setWindow, windowStep } from './windowing';
import { panBy, zoomAt } from './zoomPan';

type Viewport = Types.IStackViewport;
type Point2 = Types.Point2;

export interface Drag {
  move(canvasPoint: Point2, dx: number, dy: number): void;
  end(): void;
}

/** A length drag starts only this far (canvas pixels) from its press point. */
export const lengthThreshold = 3;

/** Pixels of pointer travel per image of a scroll drag. */
export function scrollStep(elementHeight: number, imageCount: number): number {
  return Math.max(2, elementHeight / Math.max(imageCount, 8));
}

/** Sums movements and gives the whole steps they hold, keeping the rest. */
export function stepCounter(step: number): (movement: number) => number {
  let sum = 0;
  return (movement) => {
    sum += movement;
    const steps = Math.trunc(sum / step);
    sum -= steps * step;
    return steps;
  };
}

/** The W/L drag's step for an image of this value range (missing largest 1024, smallest 0). */
export function windowDragStep(smallest: number | undefined, largest: number | undefined, width: number): number {
  const range = (largest ?? 1024) - (smallest ?? 0);
  return windowStep(Math.max(0.1, range / 1024), width);
}

export function zoomDragFactor(dy: number, canvasCssHeight: number): number {
  return Math.exp((1.5 * dy) / Math.max(200, canvasCssHeight));
}

function lengthDrag(viewport: Viewport, start: Point2): Drag {
  let created: ToolTypes.Annotation | undefined;
  const startWorld = viewport.canvasToWorld(start);
  return {
    move(point) {
      if (!created) {
        if (Math.hypot(point[0] - start[0], point[1] - start[1]) < lengthThreshold) return;
        if (!viewport.getCurrentImageId()) return;
        created = LengthTool.createAnnotationForViewport(viewport, {
          annotationUID: coreUtilities.uuidv4(),
          data: { handles: { points: [[...startWorld], viewport.canvasToWorld(point)] } },
        }) as ToolTypes.Annotation;
        annotations.state.addAnnotation(created, viewport.element);
      } else {
        created.data.handles!.points![1] = viewport.canvasToWorld(point);
        created.invalidated = true;
      }
      toolUtilities.triggerAnnotationRenderForViewportIds([viewport.id]);
    },
    end() {
      if (!created) return;
      created.invalidated = true;
      annotations.state.triggerAnnotationCompleted(created);
      viewport.render();
    },
  };
}

function windowDrag(viewport: Viewport): Drag {
  return {
    move(_point, dx, dy) {
      const image = viewport.getCornerstoneImage();
      const window = currentWindow(viewport);
      if (!image || !window) return;
      const step = windowDragStep(image.minPixelValue, image.maxPixelValue, window.ww);
      // setWindow keeps the width at one step of the image's values at least
      setWindow(viewport, window.ww + dx * step, window.wl + dy * step);
    },
    end() {},
  };
}

function scrollDrag(viewport: Viewport): Drag {
  const count = viewport.getImageIds().length;
  const steps = stepCounter(scrollStep(viewport.element.clientHeight, count));
  return {
    move(_point, _dx, dy) {
      const delta = steps(dy);
      if (delta !== 0 && count > 0) coreUtilities.scroll(viewport, { delta });
    },
    end() {},
  };
}

/** The drag of a side-button choice (`back` or `forward` preference); none for "none" or anything unknown. */
export function dragMode(viewport: Viewport, choice: string, start: Point2): Drag | undefined {
  switch (choice) {
    case 'length':
      return lengthDrag(viewport, start);
    case 'zoom':
      return {
        move: (_point, _dx, dy) => zoomAt(viewport, zoomDragFactor(dy, viewport.canvas.clientHeight), start),
        end() {},
      };
    case 'wl':
      return windowDrag(viewport);
    case 'pan':
      return { move: (_point, dx, dy) => panBy(viewport, dx, dy), end() {} };
    case 'scroll':
      return scrollDrag(viewport);
    default:
      return undefined;
  }
}
