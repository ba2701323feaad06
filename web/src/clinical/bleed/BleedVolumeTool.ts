// The bleed volume tool on the left button: a press near a measurement's
// handle is left to that measurement; any other press measures the clot under
// it, one measurement at a time, with progress and result in the status line.
// The measurement itself is loaded on first use.

import { BaseTool } from '@cornerstonejs/tools';
import { errorText } from '../../app/errorText';
import { pressTarget } from '../../tools/click/pressTarget';
import { toolNotice } from '../../tools/toolNotice';
import { formatMl } from './bleedTexts';
import type { BleedMeasure } from './measureBleed';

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
    const press = pressTarget(evt);
    if (!press) return false;
    if (this.busy) return true;
    this.busy = true;
    import('./measureBleed')
      .then(({ measureBleed }) => measureBleed(press.viewport, press.world, toolNotice))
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
