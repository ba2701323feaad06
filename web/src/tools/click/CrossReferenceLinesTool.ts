// Reference lines: every viewport of the tool group shows where the image
// planes of the others cut it; the source (active) viewport's line is green.

import { getEnabledElementByViewportId, metaData } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { drawing, ReferenceLinesTool as ReferenceLines, ToolGroupManager, utilities } from '@cornerstonejs/tools';
import { crossReferenceToolName } from '../../imaging/constants';
import { dot3, planeCutOfRectangle } from './planes';

type Viewport = Types.IStackViewport;
type ImageData = { indexToWorld(p: number[]): number[]; getDimensions(): number[] };

export const sourceColour = 'rgb(0, 255, 0)';
export const otherColour = 'rgb(0, 200, 255)';
const parallelLimit = 0.999;

/** The four corners of the viewport's image at the pixel edges, in world coordinates (TL, TR, BR, BL). */
function imageCorners(viewport: Viewport): number[][] {
  const data = (viewport.getImageData?.() as unknown as { imageData?: ImageData } | undefined)?.imageData;
  if (!data) return [];
  const [columns, rows] = data.getDimensions();
  return [
    [-0.5, -0.5],
    [columns - 0.5, -0.5],
    [columns - 0.5, rows - 0.5],
    [-0.5, rows - 0.5],
  ].map(([x, y]) => [...data.indexToWorld([x, y, 0])]);
}

function isLocalizer(viewport: Viewport): boolean {
  const id = viewport.getCurrentImageId?.();
  const type = id ? (metaData.get('generalImageModule', id) as { imageType?: unknown } | undefined)?.imageType : undefined;
  const text = Array.isArray(type) ? type.join('\\') : String(type ?? '');
  return text.toUpperCase().includes('LOCALIZER');
}

export class CrossReferenceLinesTool extends ReferenceLines {
  static toolName = crossReferenceToolName;

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps);
    const self = this as unknown as { _init(): void; onCameraModified(evt: unknown): void };
    self._init = () => this.redraw();
    self.onCameraModified = (evt) => {
      const changed = (evt as { detail?: { viewportId?: string } }).detail?.viewportId;
      this.redraw(changed);
    };
    this.renderAnnotation = (enabledElement, svgDrawingHelper) => this.drawLinesIn(enabledElement.viewport as Viewport, svgDrawingHelper);
  }

  private groupViewports(): Viewport[] {
    const group = ToolGroupManager.getToolGroup(this.toolGroupId);
    return (group?.viewportsInfo ?? [])
      .map((info) => getEnabledElementByViewportId(info.viewportId)?.viewport as Viewport | undefined)
      .filter((v): v is Viewport => !!v);
  }

  private redraw(except?: string): void {
    const ids = this.groupViewports()
      .map((v) => v.id)
      .filter((id) => id !== except);
    if (ids.length > 0) utilities.triggerAnnotationRenderForViewportIds(ids);
  }

  private drawLinesIn(viewport: Viewport, svg: unknown): boolean {
    if (!viewport.getImageData?.()) return false;
    const camera = viewport.getCamera();
    const { focalPoint, viewPlaneNormal: normal } = camera;
    const frame = viewport.getFrameOfReferenceUID();
    if (!focalPoint || !normal || !frame) return false;
    const offset = dot3(normal, focalPoint);
    const source = (this.configuration as { sourceViewportId?: string }).sourceViewportId;
    let drawn = false;
    for (const other of this.groupViewports()) {
      if (other.id === viewport.id || !other.getImageData?.() || other.getFrameOfReferenceUID() !== frame || isLocalizer(other)) continue;
      const otherNormal = other.getCamera().viewPlaneNormal;
      if (!otherNormal || Math.abs(dot3(otherNormal, normal)) > parallelLimit) continue;
      const cut = planeCutOfRectangle(imageCorners(other), normal, offset);
      if (!cut) continue;
      const [a, b] = cut.map((p) => viewport.worldToCanvas(p as Types.Point3));
      if (![...a, ...b].every(Number.isFinite)) continue;
      drawing.drawLine(svg as never, 'qmx-ref', `qmx-ref-${other.id}`, a, b, {
        color: other.id === source ? sourceColour : otherColour,
        width: 1,
      });
      drawn = true;
    }
    return drawn;
  }
}
