import { describe, expect, it } from 'vitest';
import { trustOf } from './trust';
import type { SpacingRecord } from '../measure/spacing';

const sq = (s: number, type = ''): SpacingRecord => ({ rowPixelSpacing: s, columnPixelSpacing: s, type });

describe('measurement trust', () => {
  it.each([
    ['ultrasound regions win', sq(0.2, 'Proj'), true, {}, 'US', 'good', 'ขนาดจาก US region'],
    ['no spacing at all', undefined, false, {}, 'OT', 'none', 'ไม่มีข้อมูลขนาด: วัดเป็น pixel'],
    ['a CT slice', sq(0.7), false, { ImageOrientationPatient: [1, 0, 0, 0, 1, 0] }, 'CT', 'good', '0.7 mm/px'],
    ['an MR without orientation', sq(0.9375), false, {}, 'MR', 'good', '0.938 mm/px'],
    ['a scout', sq(0.5), false, { ImageType: ['ORIGINAL', 'PRIMARY', 'LOCALIZER'] }, 'CT', 'approx', '0.5 mm/px · ภาพ scout: ขนาดเป็นค่าประมาณ'],
    ['a secondary capture', sq(1), false, { SOPClassUID: '1.2.840.10008.5.1.4.1.1.7' }, 'OT', 'approx', '1 mm/px · ภาพ capture: ขนาดอาจไม่ตรงของจริง'],
    ['a scan of unknown source', sq(0.3), false, {}, 'OT', 'approx', '0.3 mm/px · ไม่ทราบที่มาของขนาด (เช่น ภาพสแกน/จับหน้าจอ)'],
    ['a DX at the detector', sq(0.143, 'Proj'), false, {}, 'DX', 'approx', '0.143 mm/px · ที่ detector: ของจริงเล็กกว่า 5–30% ตามระยะจาก detector'],
    ['a magnification-corrected DX', sq(0.125, 'ERMF'), false, { ImagerPixelSpacing: [0.15, 0.15] }, 'DX', 'approx', '0.125 mm/px · แก้กำลังขยายแล้ว ÷1.2 (ERMF): ค่าประมาณ'],
    ['ERMF without a ratio worth telling', sq(0.15, 'ERMF'), false, { ImagerPixelSpacing: [0.15, 0.15] }, 'DX', 'approx', '0.15 mm/px · แก้กำลังขยายแล้ว (ERMF): ค่าประมาณ'],
    ['calibrated by the user', sq(0.21, 'User'), false, {}, 'CR', 'good', '0.21 mm/px · เทียบขนาดแล้ว'],
    ['calibrated by a fiducial', sq(0.1, 'Calibrated'), false, {}, 'CR', 'good', '0.1 mm/px'],
    ['another type', sq(0.1, 'Unknown'), false, {}, 'CR', 'approx', '0.1 mm/px · ขนาดไม่แน่นอน (Unknown)'],
    ['unequal spacings', { rowPixelSpacing: 0.5, columnPixelSpacing: 0.25, type: 'User' }, false, {}, 'CR', 'good', '0.25 × 0.5 mm/px · เทียบขนาดแล้ว'],
    ['a record without numbers', { type: 'Proj' }, false, {}, 'DX', 'approx', 'ที่ detector: ของจริงเล็กกว่า 5–30% ตามระยะจาก detector'],
  ])('%s', (_name, spacing, usRegions, metadata, modality, level, text) => {
    expect(trustOf({ spacing, usRegions, metadata, modality })).toEqual({ level, text });
  });
});
