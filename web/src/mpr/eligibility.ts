// Whether a series can be rebuilt as a volume. MPR needs one regular stack:
// a modality with cross sections, at least 5 images, one orientation, no
// position twice, and even spacing. A mixed or gapped series built as one
// volume would show wrong planes under millimetre labels, so the button
// says why instead.

import { planeFacts } from '../study/seriesSplit';
import type { PlaneLookup } from '../study/seriesSplit';

const volumeModalities = new Set(['CT', 'MR', 'PT', 'NM']);

export function mprEligible(modality: string, imageCount: number): boolean {
  return volumeModalities.has(modality) && imageCount >= 5;
}

export const mprRefusals = {
  modality: 'MPR ใช้ได้กับ CT, MR, PT, NM ที่มีอย่างน้อย 5 ภาพ',
  noPosition: 'ภาพใน series นี้ไม่มีข้อมูลตำแหน่ง: ทำ MPR ไม่ได้',
  orientations: 'ภาพใน series นี้อยู่หลายระนาบ: ทำ MPR ไม่ได้',
  repeated: 'ภาพใน series นี้มีตำแหน่งซ้ำกัน (หลาย phase): ทำ MPR ไม่ได้',
  uneven: 'ระยะห่างระหว่าง slice ไม่เท่ากัน (ขาดบางช่วง): ทำ MPR ไม่ได้ ภาพจะผิดสัดส่วน',
};

/** Spacing may vary this much from the mean gap. */
export const spacingTolerance = 0.1;

/** Why the series cannot make a volume, or undefined when it can. */
export function mprRefusal(modality: string, imageIds: string[], lookup: PlaneLookup = planeFacts): string | undefined {
  if (!mprEligible(modality, imageIds.length)) return mprRefusals.modality;
  const planes = imageIds.map(lookup);
  if (planes.some((p) => p === undefined)) return mprRefusals.noPosition;
  const facts = planes as NonNullable<(typeof planes)[number]>[];
  if (new Set(facts.map((p) => p.orientation)).size > 1) return mprRefusals.orientations;
  const at = facts.map((p) => p.at).sort((a, b) => a - b);
  const gaps = at.slice(1).map((v, i) => v - at[i]);
  if (gaps.some((g) => g < 0.01)) return mprRefusals.repeated;
  const mean = (at[at.length - 1] - at[0]) / gaps.length;
  if (gaps.some((g) => Math.abs(g - mean) > spacingTolerance * mean)) return mprRefusals.uneven;
  return undefined;
}
