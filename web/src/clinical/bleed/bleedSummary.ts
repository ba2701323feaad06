// The bleed summary image of the More menu: the active cell's result on its
// largest slice, with the volumes, as a secondary capture of the study.

import { activeImageViewport } from '../../app/commands/activeView';
import type { AppCtx } from '../../app/flows/context';
import { makeSummaryImage } from '../../capture/makeSummary';
import { bleedResultOf } from './bleedResults';
import { formatMl } from './bleedTexts';

export const settleMs = 300;

export async function bleedSummary(ctx: AppCtx): Promise<boolean> {
  const { showStatus } = ctx.status;
  const viewport = activeImageViewport(ctx);
  const result = bleedResultOf(viewport);
  if (!viewport || !result) {
    showStatus('วัด Bleed volume ในช่องนี้ก่อน (More › Bleed volume หรือกด J)');
    return false;
  }
  ctx.deps.counters.countUse('bleed-summary');
  try {
    await viewport.setImageIdIndex(result.largest);
  } catch {
    showStatus('สร้างภาพสรุปไม่ได้: โหลด slice ที่ก้อนใหญ่ที่สุดไม่สำเร็จ');
    return false;
  }
  viewport.render();
  await ctx.deps.sleep(settleMs);
  if (viewport.getCurrentImageIdIndex() !== result.largest || bleedResultOf(viewport) !== result) {
    showStatus('สร้างภาพสรุปไม่ได้: ภาพในช่องนี้เปลี่ยนไประหว่างเตรียม ลองอีกครั้ง');
    return false;
  }
  return makeSummaryImage(
    ctx,
    viewport,
    {
      title: `Bleed volume ≈ ${formatMl(result.ml)} mL`,
      lines: [
        `ABC/2 = ${formatMl(result.abc2)} mL (Kothari) · เฉลี่ย ${Math.round(result.meanHu)} HU`,
        `พบใน ${result.slices} slice · ภาพนี้คือ slice ที่ก้อนใหญ่ที่สุด`,
        'สีแดง = ส่วนที่นับ (ความหนาแน่นแบบเลือดสด 48–100 HU ที่ต่อเนื่องกับจุดที่คลิก)',
        'ถ้าสีแดงลามเข้า ventricle ปริมาตรนี้รวม IVH ด้วย · เลือดที่จางกว่าปกติอาจนับได้น้อยกว่าจริง',
      ],
      credit: 'แพทย์เลือกจุดเริ่มและตรวจขอบเขต · Velumix คำนวณและสร้างภาพนี้',
      description: 'Velumix Bleed volume (generated)',
      seriesNumber: 9902,
    },
    'Bleed volume',
  );
}
