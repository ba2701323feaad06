// The mouse input of a grid cell that the tool bindings leave alone: Ctrl +
// wheel zoom and wheel panning of single images, pinch zoom, the context-menu
// click, the linked cursor, the side buttons' drags and the double click.
// Presses and the wheel are taken in the capture phase on the cell, before
// the tools; releases and moves on the window, so that a drag that leaves
// the cell still ends.

import type { Types } from '@cornerstonejs/core';
import { getPrefs } from '../prefs/prefsStore';
import { dragMode } from '../viewport/dragMode';
import type { Drag } from '../viewport/dragMode';
import { viewerServices } from '../viewport/viewerServices';
import { clampZoom, panBy, zoomBy } from '../viewport/zoomPan';
import { perFrame } from './frames';

type Viewport = Types.IStackViewport;

/** A right (or Ctrl + left) click moved less than this many client pixels opens the menu. */
export const menuSlop = 4;

export const backButton = 3;
export const forwardButton = 4;

export interface CellInputTarget {
  cell: HTMLElement;
  viewportElement: HTMLElement;
  viewport: Viewport;
  /** The cell's latest index and callbacks. */
  activate(): void;
  menu(x: number, y: number): void;
  maximize(): void;
  seriesShown(): boolean;
}

export function hasImages(viewport: Viewport): boolean {
  return viewport.getImageIds().length > 0;
}

/** Ctrl + wheel zooms by e^(−0.01 × deltaY). */
export function wheelZoomFactor(deltaY: number): number {
  return Math.exp(-0.01 * deltaY);
}

/** Whether a press may open the context menu: the right button, or the left with Ctrl. */
export function isMenuButton(event: MouseEvent): boolean {
  return event.button === 2 || (event.button === 0 && event.ctrlKey);
}

function canvasPoint(viewport: Viewport, event: MouseEvent): Types.Point2 {
  const rect = viewport.canvas.getBoundingClientRect();
  return [event.clientX - rect.left, event.clientY - rect.top];
}

/** Installs the listeners; gives the function that removes them all. */
export function installCellInput(target: CellInputTarget): () => void {
  const { cell, viewportElement, viewport } = target;
  const services = viewerServices;
  let menuPress: { x: number; y: number } | undefined;
  let following = false;
  let cursorPoint: Types.Point2 | undefined;
  let sideDrag: { button: number; drag: Drag; x: number; y: number } | undefined;
  let pinchZoom = 1;

  const cursorFrame = perFrame(() => {
    if (following && cursorPoint) services().placeCursor(viewport, cursorPoint, false);
  });

  const onWheel = (event: WheelEvent) => {
    services().setActiveSyncViewport(viewport);
    if (!hasImages(viewport)) return;
    if (event.ctrlKey) {
      zoomBy(viewport, wheelZoomFactor(event.deltaY));
    } else if (viewport.getImageIds().length === 1) {
      panBy(viewport, -event.deltaX, -event.deltaY);
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  };

  const onGestureStart = (event: Event) => {
    event.preventDefault();
    services().setActiveSyncViewport(viewport);
    pinchZoom = viewport.getZoom();
  };
  const onGestureChange = (event: Event) => {
    event.preventDefault();
    const scale = (event as Event & { scale?: number }).scale;
    if (!hasImages(viewport) || typeof scale !== 'number') return;
    viewport.setZoom(clampZoom(pinchZoom * scale));
    viewport.render();
  };

  const onSidePress = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    if (!hasImages(viewport)) return;
    services().setActiveSyncViewport(viewport);
    target.activate();
    const prefs = getPrefs();
    const choice = event.button === backButton ? prefs.back : prefs.forward;
    const drag = dragMode(viewport, choice, canvasPoint(viewport, event));
    sideDrag?.drag.end();
    sideDrag = drag ? { button: event.button, drag, x: event.clientX, y: event.clientY } : undefined;
  };

  const onPress = (event: MouseEvent) => {
    if (event.button === backButton || event.button === forwardButton) {
      onSidePress(event);
      return;
    }
    services().setActiveSyncViewport(viewport);
    target.activate();
    menuPress = isMenuButton(event) ? { x: event.clientX, y: event.clientY } : undefined;
    if (
      event.button === 0 &&
      !event.ctrlKey &&
      viewportElement.contains(event.target as Node) &&
      hasImages(viewport) &&
      services().isCursorTool()
    ) {
      following = true;
      services().placeCursor(viewport, canvasPoint(viewport, event), true);
    }
  };

  const onMove = (event: MouseEvent) => {
    if (following) {
      cursorPoint = canvasPoint(viewport, event);
      cursorFrame.request();
    }
    if (sideDrag) {
      const dx = event.clientX - sideDrag.x;
      const dy = event.clientY - sideDrag.y;
      sideDrag.x = event.clientX;
      sideDrag.y = event.clientY;
      sideDrag.drag.move(canvasPoint(viewport, event), dx, dy);
    }
  };

  const onRelease = (event: MouseEvent) => {
    following = false;
    if (event.button === backButton || event.button === forwardButton) {
      event.preventDefault();
      if (sideDrag && sideDrag.button === event.button) {
        const { drag } = sideDrag;
        sideDrag = undefined;
        drag.end();
      }
      return;
    }
    if (menuPress && isMenuButton(event)) {
      const press = menuPress;
      menuPress = undefined;
      if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < menuSlop && hasImages(viewport)) {
        target.menu(event.clientX, event.clientY);
      }
    }
  };

  const onDoubleClick = (event: MouseEvent) => {
    if (viewportElement.contains(event.target as Node) && target.seriesShown()) target.maximize();
  };

  const capture = { capture: true } as const;
  cell.addEventListener('wheel', onWheel, { capture: true, passive: false });
  cell.addEventListener('gesturestart', onGestureStart);
  cell.addEventListener('gesturechange', onGestureChange);
  cell.addEventListener('mousedown', onPress, capture);
  cell.addEventListener('dblclick', onDoubleClick);
  window.addEventListener('mousemove', onMove);
  window.addEventListener('mouseup', onRelease, capture);

  return () => {
    cell.removeEventListener('wheel', onWheel, capture);
    cell.removeEventListener('gesturestart', onGestureStart);
    cell.removeEventListener('gesturechange', onGestureChange);
    cell.removeEventListener('mousedown', onPress, capture);
    cell.removeEventListener('dblclick', onDoubleClick);
    window.removeEventListener('mousemove', onMove);
    window.removeEventListener('mouseup', onRelease, capture);
    cursorFrame.cancel();
    sideDrag = undefined;
  };
}
