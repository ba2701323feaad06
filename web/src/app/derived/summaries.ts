// The two summary images of the clinical tools, written as secondary
// captures that join the study of the image they were made from: ASPECTS
// (series 9901) and the bleed volume (series 9902). The clinical tools give
// their results; these commands make the pictures.

import { makeSummaryImage } from '../../capture/makeSummary';
import type { StackViewport } from '../../imaging';
import { activeImageViewport } from '../commands/activeView';
import type { AppCtx } from '../flows/context';

export const aspectsSeriesNumber = 9901;
export const bleedSeriesNumber = 9902;
/** How long the largest slice is left to draw before the bleed summary is rendered. */
export const bleedSettleMs = 300;

export interface AspectsRegion {
  code: string;
  name: string;
}

/** The ASPECTS summary of the active image; `marked` are the affected regions in region order. */
export async function aspectsSummary(ctx: AppCtx, side: 'R' | 'L', marked: readonly AspectsRegion[], diagramSvg: string): Promise<void> {
  const viewport = activeImageViewport(ctx);
  if (!viewport) {
    ctx.status.showStatus('เปิดภาพ CT สมองในช่องที่เลือกก่อน');
    return;
  }
  const score = 10 - marked.length;
  await makeSummaryImage(
    ctx,
    viewport,
    {
      title: `ASPECTS (${side === 'R' ? 'ซีกขวา' : 'ซีกซ้าย'}) = ${score} / 10`,
      lines: [
        marked.length ? `บริเวณที่หักคะแนน: ${marked.map((r) => `${r.code} (${r.name})`).join(', ')}` : 'ไม่มีบริเวณที่หักคะแนน',
        'หัก 1 คะแนนต่อบริเวณที่เห็น hypoattenuation จาก 10 บริเวณของ MCA',
      ],
      svg: diagramSvg,
      credit: 'แพทย์เป็นผู้ประเมินแต่ละบริเวณ · Velumix รวมคะแนนและสร้างภาพนี้',
      description: 'Velumix ASPECTS (generated)',
      seriesNumber: aspectsSeriesNumber,
    },
    'ASPECTS',
  );
}

/** What the bleed-volume tool measured in a viewport. */
export interface BleedFacts {
  volumeMl: number;
  abcMl: number;
  meanHu: number;
  sliceCount: number;
  /** Stack index of the slice with the largest area. */
  largestIndex: number;
}

export interface BleedSource {
  /** The viewport's current result (the same object until it changes), if any. */
  resultOf(viewport: StackViewport): BleedFacts | undefined;
  formatMl(ml: number): string;
}

export async function bleedSummary(ctx: AppCtx, source: BleedSource): Promise<void> {
  const viewport = activeImageViewport(ctx);
  const result = viewport && source.resultOf(viewport);
  if (!viewport || !result) {
    ctx.status.showStatus('วัด Bleed volume ในช่องนี้ก่อน (More › Bleed volume หรือกด J)');
    return;
  }
  ctx.deps.counters.countUse('bleed-summary');
  try {
    await viewport.setImageIdIndex(result.largestIndex);
  } catch {
    ctx.status.showStatus('สร้างภาพสรุปไม่ได้: โหลด slice ที่ก้อนใหญ่ที่สุดไม่สำเร็จ');
    return;
  }
  viewport.render();
  await ctx.deps.sleep(bleedSettleMs);
  if (viewport.getCurrentImageIdIndex() !== result.largestIndex || source.resultOf(viewport) !== result) {
    ctx.status.showStatus('สร้างภาพสรุปไม่ได้: ภาพในช่องนี้เปลี่ยนไประหว่างเตรียม ลองอีกครั้ง');
    return;
  }
  const ml = source.formatMl;
  await makeSummaryImage(
    ctx,
    viewport,
    {
      title: `Bleed volume ≈ ${ml(result.volumeMl)} mL`,
      lines: [
        `ABC/2 = ${ml(result.abcMl)} mL (Kothari) · เฉลี่ย ${Math.round(result.meanHu)} HU`,
        `พบใน ${result.sliceCount} slice · ภาพนี้คือ slice ที่ก้อนใหญ่ที่สุด`,
        'สีแดง = ส่วนที่นับ (ความหนาแน่นแบบเลือดสด 48–100 HU ที่ต่อเนื่องกับจุดที่คลิก)',
        'ถ้าสีแดงลามเข้า ventricle ปริมาตรนี้รวม IVH ด้วย · เลือดที่จางกว่าปกติอาจนับได้น้อยกว่าจริง',
      ],
      credit: 'แพทย์เลือกจุดเริ่มและตรวจขอบเขต · Velumix คำนวณและสร้างภาพนี้',
      description: 'Velumix Bleed volume (generated)',
      seriesNumber: bleedSeriesNumber,
    },
    'Bleed volume',
  );
}
