// The limits of the bleed-volume measurement and the texts of its refusals.

/** Hounsfield units counted as fresh blood, both ends included. */
export const bleedHuRange = { low: 48, high: 100 } as const;
/** The smoothed value at the clicked point may lie this much below the range. */
export const clickTolerance = 8;
export const bleedMaxMl = 250;
/** Target width of the square that cleans the blood mask. */
export const openingSizeMm = 2.5;
/** Farthest (Chebyshev) distance searched around the click for blood. */
export const nearestBloodSearch = 3;

const prefix = 'วัดปริมาตรเลือดออก: ';

export const refusals = {
  notCt: `${prefix}ใช้กับ CT เท่านั้น`,
  tooFewSlices: `${prefix}ต้องเป็น CT ทั้ง series (หลาย slice)`,
  offImage: 'คลิกบนภาพ',
  seriesChanged: `${prefix}ยกเลิก เพราะช่องนี้เปลี่ยนไปแสดง series อื่นระหว่างวัด`,
  contrast: `${prefix}series นี้ฉีดสารทึบแสง · ใช้กับ CT สมองที่ไม่ฉีดสีเท่านั้น (วัดเองด้วย Length หรือ ROI ได้)`,
  bodyPart: (part: string) => `${prefix}series นี้ระบุส่วนที่ตรวจเป็น ${part} · ใช้กับ CT สมองเท่านั้น`,
  loading: (count: number) => `${prefix}กำลังโหลด slice ที่ยังไม่มา (${count})…`,
  noPosition: `${prefix}ไม่มีข้อมูลตำแหน่ง slice`,
  unevenGaps: `${prefix}ระยะห่างระหว่าง slice ไม่เท่ากัน (หรือมีภาพซ้ำ)`,
  noPixelSize: `${prefix}ภาพนี้ไม่มีข้อมูลขนาด pixel จึงคิดปริมาตรไม่ได้`,
  searching: `${prefix}กำลังหาขอบเขต…`,
  notBlood: (hu: number) => `${prefix}จุดที่คลิกไม่ใช่เลือดสด (≈ ${hu} HU) · คลิกกลางก้อนเลือด (นับช่วง 48–100 HU)`,
  noBloodNear: `${prefix}หาเนื้อเลือดตรงจุดที่คลิกไม่เจอ · คลิกกลางก้อนเลือด`,
  sizeMismatch: `${prefix}ภาพใน series นี้ขนาดไม่เท่ากัน`,
  tooLarge: `${prefix}ส่วนที่หนาแน่นเท่าเลือดต่อกันเกิน 250 mL (ไม่ใช่ก้อนเดียว) · วัดเองด้วย Length หรือ ROI`,
} as const;

/** Below 10 with one decimal ("7.4"), otherwise whole ("23"). */
export function formatMl(v: number): string {
  return v < 10 ? v.toFixed(1) : String(Math.round(v));
}

const contrastNone = new Set(['NO', 'NONE', 'NIL', '-']);

/** The refusal for a contrast-enhanced series: a named agent or an agent sequence with items. */
export function contrastRefusal(agent: unknown, sequence: unknown): string | undefined {
  const text = (Array.isArray(agent) ? agent.join(' ') : typeof agent === 'string' ? agent : '').trim();
  if (text !== '' && !contrastNone.has(text.toUpperCase())) return refusals.contrast;
  if (Array.isArray(sequence) && sequence.length > 0) return refusals.contrast;
  return undefined;
}

const headWords = ['HEAD', 'BRAIN', 'SKULL', 'CRAN', 'NEURO', 'CEREBR'];

/** The refusal for a series whose Body Part Examined names something other than the head. */
export function bodyPartRefusal(bodyPart: unknown): string | undefined {
  const part = (typeof bodyPart === 'string' ? bodyPart : '').trim().toUpperCase();
  if (part === '' || headWords.some((w) => part.includes(w))) return undefined;
  return refusals.bodyPart(part);
}
