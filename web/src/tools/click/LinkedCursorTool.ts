// The linked cursor: a press or drag marks a point with the library's
// reference cross and moves the other viewports to the slice nearest it.
// The grid cell places it; the tool itself takes presses and ignores hovering.

import { getEnabledElement, getRenderingEngines } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { annotation as annotationApi, cursors, ReferenceCursors, utilities } from '@cornerstonejs/tools';
import { jumpToPoint } from './slices';

type Viewport = Types.IStackViewport;
type Cursor = {
  _currentCursorWorldPosition: number[] | null;
  _currentCanvasPosition: number[] | null;
  _elementWithCursor: HTMLDivElement | null;
  createInitialAnnotation(world: number[], element: HTMLDivElement): void;
  getActiveAnnotation(element: HTMLDivElement): { metadata: { FrameOfReferenceUID?: string } } | null;
  updateAnnotationPosition(element: HTMLDivElement, annotation: unknown): void;
};

export const linkedCursorName = 'LinkedCursor';

/** Removes every linked-cursor mark, in every viewport. */
export function removeCursorMarks(): void {
  for (const a of annotationApi.state.getAllAnnotations()) {
    if (a.metadata?.toolName === linkedCursorName && a.annotationUID) annotationApi.state.removeAnnotation(a.annotationUID as string);
  }
}

/** The linked cursor's mouse cursor: the library's crosshairs. */
export function registerLinkedCursor(): void {
  const crosshairs = cursors.CursorSVG.Crosshairs as unknown as { iconContent: string; viewBox: { x: number; y: number } };
  cursors.registerCursor(linkedCursorName, crosshairs.iconContent, crosshairs.viewBox);
}

function renderAll(): void {
  for (const engine of getRenderingEngines() ?? []) engine.render();
}

export class LinkedCursorTool extends ReferenceCursors {
  static toolName = linkedCursorName;

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps);
    // Hovering leaves the mark where the last press put it.
    this.mouseMoveCallback = () => false;
  }

  preMouseDownCallback(): boolean {
    return true;
  }

  getHandleNearImagePoint(): undefined {
    return undefined;
  }

  isPointNearTool(): boolean {
    return false;
  }

  cancel(): void {}

  /** Marks the point under the pointer in this viewport and moves the others to it. */
  place(viewport: Viewport, canvasPoint: [number, number], others: Viewport[], fresh: boolean): void {
    const world = [...viewport.canvasToWorld(canvasPoint)];
    const self = this as unknown as Cursor;
    self._currentCursorWorldPosition = world;
    self._currentCanvasPosition = [...canvasPoint];
    self._elementWithCursor = viewport.element;
    const existing = self.getActiveAnnotation(viewport.element);
    if (fresh || !existing) {
      removeCursorMarks();
      self.createInitialAnnotation(world, viewport.element);
    } else {
      self.updateAnnotationPosition(viewport.element, existing);
    }
    for (const other of others) jumpToPoint(other, world);
    utilities.triggerAnnotationRenderForViewportIds([viewport.id, ...others.map((v) => v.id)]);
  }

  /** The point the paired window's cursor marks: the viewports move to it and the first shows the mark. */
  showFromOtherWindow(world: number[], viewports: Viewport[]): void {
    const self = this as unknown as Cursor;
    self._currentCursorWorldPosition = [...world];
    self._currentCanvasPosition = null;
    self._elementWithCursor = null;
    for (const v of viewports) jumpToPoint(v, world);
    const [first] = viewports;
    if (!first) {
      removeCursorMarks();
      renderAll();
      return;
    }
    const existing = self.getActiveAnnotation(first.element);
    if (existing && existing.metadata.FrameOfReferenceUID === first.getFrameOfReferenceUID()) {
      self.updateAnnotationPosition(first.element, existing);
    } else {
      removeCursorMarks();
      if (getEnabledElement(first.element)) self.createInitialAnnotation([...world], first.element);
    }
    utilities.triggerAnnotationRenderForViewportIds(viewports.map((v) => v.id));
  }
}
