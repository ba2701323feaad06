// The bleed volume tool on the left button: a press near a measurement's
// handle is left to that measurement; any other press measures the clot under
// it, one measurement at a time, with progress and result in the status line.
// The measurement itself is loaded on first use.

import { getEnabledElement } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { BaseTool } from '@cornerstonejs/tools';
import { errorText } from '../../app/errorText';
import { nearHandle } from '../../tools/click/nearHandle';
import { toolNotice } from '../../tools/toolNotice';
import { formatMl } from './bleedTexts';
import type { BleedMeasure } from './measureBleed';

type Press = { detail: { element: HTMLDivElement; currentPoints: { canvas: [number, number]; world: Types.Point3 } } };

export function bleedResultText(r: BleedMeasure): string {
  return `ปริมาตรเลือดออก ≈ ${formatMl(r.ml)} mL (ABC/2 = ${formatMl(r.abc2)} mL) · เฉลี่ย ${Math.round(r.meanHu)} HU · ${r.slices} slice · สีแดงคือส่วนที่นับ (รวมเลือดใน ventricle ถ้าต่อกัน) เลื่อนตรวจให้ครบทุก slice`;
}

export class BleedVolumeTool extends BaseTool {
  static toolName = 'BleedVolume';
  private busy = false;

  constructor(toolProps: Record<string, unknown> = {}) {
    super(toolProps, { supportedInteractionTypes: ['Mouse', 'Touch'] } as never);
  }

  preMouseDownCallback(evt: unknown): boolean {
    const { element, currentPoints } = (evt as Press).detail;
    const viewport = getEnabledElement(element)?.viewport as Types.IStackViewport | undefined;
    const imageId = viewport?.getCurrentImageId?.();
    if (!viewport || !imageId) return false;
    if (nearHandle(viewport, imageId, currentPoints.canvas)) return false;
    if (this.busy) return true;
    this.busy = true;
    const world = [...currentPoints.world] as Types.Point3;
    import('./measureBleed')
      .then(({ measureBleed }) => measureBleed(viewport, world, toolNotice))
      .then(
        (result) => toolNotice(typeof result === 'string' ? result : bleedResultText(result)),
        (error) => toolNotice(`วัดปริมาตรเลือดออกไม่ได้: ${errorText(error)}`),
      )
      .finally(() => {
        this.busy = false;
      });
    return true;
  }
}
