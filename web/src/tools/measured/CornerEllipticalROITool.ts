// The elliptical ROI drawn from corner to corner of its box: the press is a
// corner, the pointer the opposite one.

import { getEnabledElement } from '@cornerstonejs/core';
import { annotation as annotationApi, EllipticalROITool, Enums, utilities } from '@cornerstonejs/tools';

type Point2 = [number, number];

/** Centre, half axes and the four handles (top, bottom, left, right) of the box from a to b. */
export function cornerEllipse(a: Point2, b: Point2): { centre: Point2; halfX: number; halfY: number; handles: Point2[] } {
  const centre: Point2 = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
  const halfX = Math.abs(b[0] - a[0]) / 2;
  const halfY = Math.abs(b[1] - a[1]) / 2;
  return {
    centre,
    halfX,
    halfY,
    handles: [
      [centre[0], centre[1] - halfY],
      [centre[0], centre[1] + halfY],
      [centre[0] - halfX, centre[1]],
      [centre[0] + halfX, centre[1]],
    ],
  };
}

type EditData = { annotation: { invalidated?: boolean; data: { handles: { points: number[][] } } }; viewportIdsToRender: string[]; centerWorld: number[]; hasMoved?: boolean };

export class CornerEllipticalROITool extends EllipticalROITool {
  static toolName = 'EllipticalROI';

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps);
    const self = this as unknown as { _dragDrawCallback: (evt: unknown) => void; editData: EditData; isDrawing: boolean };
    self._dragDrawCallback = (evt) => {
      self.isDrawing = true;
      const { element, currentPoints } = (evt as { detail: { element: HTMLDivElement; currentPoints: { canvas: Point2 } } }).detail;
      const enabled = getEnabledElement(element);
      if (!enabled) return;
      const { viewport } = enabled;
      const { annotation, viewportIdsToRender, centerWorld } = self.editData;
      const press = viewport.worldToCanvas(centerWorld as never) as Point2;
      const { handles } = cornerEllipse(press, currentPoints.canvas);
      annotation.data.handles.points = handles.map((p) => viewport.canvasToWorld(p) as unknown as number[]);
      annotation.invalidated = true;
      self.editData.hasMoved = true;
      utilities.triggerAnnotationRenderForViewportIds(viewportIdsToRender);
      annotationApi.state.triggerAnnotationModified(annotation as never, element, Enums.ChangeTypes.HandlesUpdated);
    };
  }
}
