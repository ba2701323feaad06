// Polygon (closed, area and perimeter) and Polyline (open allowed, path
// length) on the library's spline contour with straight segments; their
// statistics are computed here on every change.

import { getEnabledElement } from '@cornerstonejs/core';
import { Enums, SplineROITool } from '@cornerstonejs/tools';
import { shapeTextLines } from '../../measure/format';
import { shapeMeasures } from '../../measure/geometry';
import { indexOf, pageDefaults, unitScales } from './targets';
import type { TargetImage } from './targets';

type Annotation = {
  invalidated?: boolean;
  data: {
    contour: { polyline?: number[][]; closed?: boolean };
    spline?: { instance?: { closed: boolean } };
    cachedStats: Record<string, Record<string, unknown>>;
  };
};

type Internals = {
  _calculateCachedStats(annotation: Annotation, element: HTMLDivElement): unknown;
  _throttledCalculateCachedStats(annotation: Annotation, element: HTMLDivElement): unknown;
  _renderStats(annotation: Annotation, enabledElement: unknown, svgDrawingHelper: unknown): void;
  triggerAnnotationModified(annotation: Annotation, enabledElement: unknown, changeType: unknown): void;
  getTargetImageData(targetId: string): unknown;
};

export const linearSpline = { type: 'LINEAR' };

export class PolygonTool extends SplineROITool {
  static toolName = 'Polygon';

  constructor(toolProps: Record<string, unknown> = {}, own: Record<string, unknown> = {}) {
    super(toolProps);
    pageDefaults(this as never, { spline: linearSpline, getTextLines: shapeTextLines, ...own }, toolProps);
    const self = this as unknown as Internals;
    self._calculateCachedStats = (annotation, element) => shapeStatistics(self, annotation, element);
    self._throttledCalculateCachedStats = self._calculateCachedStats;
    const renderStats = self._renderStats;
    // The library writes the text only for closed splines; an open polyline gets its text too.
    self._renderStats = (annotation, enabledElement, svgDrawingHelper) => {
      const spline = annotation.data.spline?.instance;
      if (!spline) return renderStats(annotation, enabledElement, svgDrawingHelper);
      const closed = spline.closed;
      spline.closed = true;
      try {
        renderStats(annotation, enabledElement, svgDrawingHelper);
      } finally {
        spline.closed = closed;
      }
    };
  }
}

export class PolylineTool extends PolygonTool {
  static toolName = 'Polyline';

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps, { allowOpenSplines: true });
  }
}

function shapeStatistics(tool: Internals, annotation: Annotation, element: HTMLDivElement): unknown {
  const { data } = annotation;
  const points = data.contour.polyline ?? [];
  if (points.length < 2) return data.cachedStats;
  const closed = data.contour.closed === true;
  for (const targetId of Object.keys(data.cachedStats)) {
    const image = tool.getTargetImageData(targetId) as TargetImage | undefined;
    if (!image) continue;
    const index = points.map((p) => indexOf(image, p));
    if (index.some((p) => !p)) continue;
    const flat = index as [number, number][];
    const { unit, areaUnit, scaleX, scaleY } = unitScales(
      image,
      flat.map((p) => [...p, 0]),
    );
    const { length, area } = shapeMeasures(flat, closed, scaleX, scaleY);
    data.cachedStats[targetId] = { closed, length, unit, ...(area !== undefined ? { area } : {}), areaUnit };
  }
  if (annotation.invalidated) {
    annotation.invalidated = false;
    const enabledElement = getEnabledElement(element);
    if (enabledElement) tool.triggerAnnotationModified(annotation, enabledElement, Enums.ChangeTypes.StatsUpdated);
  }
  return data.cachedStats;
}
