// How far a length measured on an image can be trusted, from where its
// pixel spacing comes from: ultrasound regions, a cross-sectional image's
// own spacing, a projection image's detector spacing, a magnification
// correction, the user's calibration, or nothing at all.

import type { SpacingRecord } from '../measure/spacing';
import { numberOf, shortNumber } from './numbers';

export type TrustLevel = 'good' | 'approx' | 'none';

export interface Trust {
  level: TrustLevel;
  text: string;
}

export interface TrustInput {
  spacing: SpacingRecord | undefined;
  usRegions: boolean;
  metadata: Record<string, unknown>;
  modality: string;
}

const captureClass = '1.2.840.10008.5.1.4.1.1.7';
const crossSectional = new Set(['CT', 'MR', 'PT', 'NM']);

const spacingNumber = (x: number) => shortNumber(x, 3);

/** "c × r" when the two differ by more than 0.0001, else "c"; "" without spacing. */
export function spacingText(spacing: SpacingRecord | undefined): string {
  const c = spacing?.columnPixelSpacing;
  const r = spacing?.rowPixelSpacing;
  const hasC = typeof c === 'number' && Number.isFinite(c);
  const hasR = typeof r === 'number' && Number.isFinite(r);
  if (hasC && hasR && Math.abs(c - r) > 0.0001) return `${spacingNumber(c)} × ${spacingNumber(r)}`;
  if (hasC) return spacingNumber(c);
  return '';
}

function hasValue(value: unknown): boolean {
  if (value === undefined || value === null) return false;
  if (Array.isArray(value)) return value.length > 0;
  return String(value) !== '';
}

function imageTypeHas(value: unknown, word: string): boolean {
  const parts = Array.isArray(value) ? value.map(String) : typeof value === 'string' ? value.split('\\') : [];
  return parts.some((p) => p.trim().toUpperCase() === word);
}

export function trustOf({ spacing, usRegions, metadata, modality }: TrustInput): Trust {
  const base = spacingText(spacing);
  const t = (x: string) => [base === '' ? '' : `${base} mm/px`, x].filter((p) => p !== '').join(' · ');
  if (usRegions) return { level: 'good', text: 'ขนาดจาก US region' };
  if (!spacing) return { level: 'none', text: 'ไม่มีข้อมูลขนาด: วัดเป็น pixel' };
  const type = spacing.type ?? '';
  const orientation = hasValue(metadata.ImageOrientationPatient);
  switch (type) {
    case '': {
      if (imageTypeHas(metadata.ImageType, 'LOCALIZER')) return { level: 'approx', text: t('ภาพ scout: ขนาดเป็นค่าประมาณ') };
      const sopClass = String(metadata.SOPClassUID ?? '');
      if (sopClass.startsWith(captureClass) && !orientation) return { level: 'approx', text: t('ภาพ capture: ขนาดอาจไม่ตรงของจริง') };
      if (orientation || crossSectional.has(modality)) return { level: 'good', text: t('') };
      return { level: 'approx', text: t('ไม่ทราบที่มาของขนาด (เช่น ภาพสแกน/จับหน้าจอ)') };
    }
    case 'Proj':
      return { level: 'approx', text: t('ที่ detector: ของจริงเล็กกว่า 5–30% ตามระยะจาก detector') };
    case 'ERMF': {
      const imager = numberOf(metadata.ImagerPixelSpacing);
      const row = spacing.rowPixelSpacing;
      const m = imager !== undefined && typeof row === 'number' && row > 0 ? imager / row : undefined;
      const suffix = m !== undefined && m > 1.005 ? ` ÷${shortNumber(m, 2)}` : '';
      return { level: 'approx', text: t(`แก้กำลังขยายแล้ว${suffix} (ERMF): ค่าประมาณ`) };
    }
    case 'User':
      return { level: 'good', text: t('เทียบขนาดแล้ว') };
    case 'Calibrated':
      return { level: 'good', text: t('') };
    default:
      return { level: 'approx', text: t(`ขนาดไม่แน่นอน (${type})`) };
  }
}
