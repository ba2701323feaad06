// Perpendicular distance from a point to a reference line (midline shift):
// three clicks as an angle; p1–p2 is the line, p3 the point measured.

import { AngleTool, annotation as annotationApi, drawing, Enums } from '@cornerstonejs/tools';
import { deviationTextLines } from '../../measure/format';
import { footOfPerpendicular } from '../../measure/geometry';
import { indexOf, pageDefaults, tinyAngle, unitScales } from './targets';
import type { TargetImage } from './targets';

type Annotation = {
  annotationUID: string;
  invalidated?: boolean;
  data: { handles: { points: number[][] }; cachedStats: Record<string, Record<string, unknown>> };
};
type Viewport = { element: HTMLDivElement; worldToCanvas(p: number[]): [number, number] };
type SvgHelper = { getSvgNode(hash: string): Element | undefined };

const nodeHash = (uid: string, type: string, id: string) => `${uid}::${type}::${id}`;

export class DeviationTool extends AngleTool {
  static toolName = 'Deviation';

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps);
    pageDefaults(this as never, { showAngleArc: false, getTextLines: deviationTextLines }, toolProps);
    const drawAngles = this.renderAnnotation;
    this.renderAnnotation = (enabledElement, svgDrawingHelper) => {
      const drawn = drawAngles(enabledElement, svgDrawingHelper);
      this.drawPerpendiculars(enabledElement.viewport as unknown as Viewport, svgDrawingHelper as unknown as SvgHelper);
      return drawn;
    };
  }

  _calculateCachedStats(annotation: unknown, _renderingEngine: unknown, enabledElement: unknown) {
    const a = annotation as Annotation;
    const { points } = a.data.handles;
    if (points.length !== 3) return a.data.cachedStats;
    const { foot } = footOfPerpendicular(points[0], points[1], points[2]);
    for (const targetId of Object.keys(a.data.cachedStats)) {
      const image = this.getTargetImageData(targetId) as TargetImage | undefined;
      if (!image) continue;
      const p = indexOf(image, points[2]);
      const f = indexOf(image, foot);
      if (!p || !f) continue;
      const { unit, scaleX, scaleY } = unitScales(image, [
        [...p, 0],
        [...f, 0],
      ]);
      const deviation = Math.hypot((p[0] - f[0]) / scaleX, (p[1] - f[1]) / scaleY);
      a.data.cachedStats[targetId] = { angle: tinyAngle, deviation, unit };
    }
    if (a.invalidated) {
      a.invalidated = false;
      const { viewport } = enabledElement as { viewport: Viewport };
      annotationApi.state.triggerAnnotationModified(annotation as never, viewport.element, Enums.ChangeTypes.StatsUpdated);
    }
    return a.data.cachedStats;
  }

  /** The perpendicular from p3 to the line, a dashed extension when its foot lies beyond the segment, and a faint p2–p3 guide. */
  private drawPerpendiculars(viewport: Viewport, svg: SvgHelper): void {
    const annotations = (annotationApi.state.getAnnotations(this.getToolName(), viewport.element) ?? []) as unknown as Annotation[];
    for (const a of annotations) {
      const { points } = a.data.handles;
      if (points.length !== 3) continue;
      const first = svg.getSvgNode(nodeHash(a.annotationUID, 'line', '1'));
      if (!first) continue;
      const color = first.getAttribute('stroke') || 'rgb(255, 255, 0)';
      const width = first.getAttribute('stroke-width') || '2';
      const { t, foot } = footOfPerpendicular(points[0], points[1], points[2]);
      const c = (p: number[]) => viewport.worldToCanvas(p);
      drawing.drawLine(svg as never, a.annotationUID, 'perpendicular', c(points[2]), c(foot), { color, width });
      if (t < 0 || t > 1) {
        drawing.drawLine(svg as never, a.annotationUID, 'extension', c(t < 0 ? points[0] : points[1]), c(foot), { color, width: '1', lineDash: '4,4' });
      }
      const guide = svg.getSvgNode(nodeHash(a.annotationUID, 'line', '2'));
      guide?.setAttribute('stroke-dasharray', '1,6');
      guide?.setAttribute('stroke-opacity', '0.5');
    }
  }
}
