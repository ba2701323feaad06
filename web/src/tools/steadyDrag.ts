// Keeps a drag steady when the layout moves the viewport under the pointer.
// The tools library measures a drag step in the element's own (canvas)
// coordinates, the previous point taken where the element was then; when the
// window or the grid is resized in the middle of a drag, the element's move
// counts as pointer movement, and a zoom drag can jump several times over
// (a zoom step is the canvas distance over the element's height). Before the
// tools see a drag step, its canvas and world deltas are corrected to what
// the pointer itself moved.

import { getEnabledElement } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { Enums } from '@cornerstonejs/tools';

type Point2 = [number, number];

interface DragDetail {
  element: HTMLDivElement;
  currentPoints: { canvas: Point2 };
  deltaPoints: { canvas: Point2; world: Types.Point3 };
}

const corners = new WeakMap<Element, Point2>();

const cornerOf = (element: Element): Point2 => {
  const rect = element.getBoundingClientRect();
  return [rect.left, rect.top];
};

function noteCorner(event: Event): void {
  const element = (event as CustomEvent<{ element?: HTMLDivElement }>).detail?.element;
  if (element) corners.set(element, cornerOf(element));
}

/** Takes the element's move since the last step out of the drag step's deltas. */
export function correctDragStep(detail: DragDetail, before: Point2, now: Point2, toWorld: (canvas: Point2) => Types.Point3): void {
  const moved: Point2 = [now[0] - before[0], now[1] - before[1]];
  if (moved[0] === 0 && moved[1] === 0) return;
  const canvas: Point2 = [detail.deltaPoints.canvas[0] + moved[0], detail.deltaPoints.canvas[1] + moved[1]];
  const current = detail.currentPoints.canvas;
  const to = toWorld(current);
  const from = toWorld([current[0] - canvas[0], current[1] - canvas[1]]);
  detail.deltaPoints.canvas = canvas;
  detail.deltaPoints.world = [to[0] - from[0], to[1] - from[1], to[2] - from[2]];
}

function steadyStep(event: Event): void {
  const detail = (event as CustomEvent<DragDetail>).detail;
  const element = detail?.element;
  if (!element) return;
  const before = corners.get(element);
  const now = cornerOf(element);
  corners.set(element, now);
  const viewport = getEnabledElement(element)?.viewport;
  if (!before || !viewport) return;
  correctDragStep(detail, before, now, (canvas) => viewport.canvasToWorld(canvas));
}

/** Listens ahead of the tools (capture phase) for drags on every viewport; gives the removal. */
export function installSteadyDrag(): () => void {
  document.addEventListener(Enums.Events.MOUSE_DOWN, noteCorner, true);
  document.addEventListener(Enums.Events.MOUSE_DRAG, steadyStep, true);
  return () => {
    document.removeEventListener(Enums.Events.MOUSE_DOWN, noteCorner, true);
    document.removeEventListener(Enums.Events.MOUSE_DRAG, steadyStep, true);
  };
}
