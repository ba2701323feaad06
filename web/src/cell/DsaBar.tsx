// The subtraction controls at the top of a cell: the mask frame, setting the
// mask to the shown frame, shifting it by a pixel, finding the shift, off.

import { stopHere } from './CineBar';
import type { DsaAction, DsaState } from './cellTypes';

export interface DsaBarProps {
  dsa: DsaState;
  onDsa(action: DsaAction): void;
}

const shifts: ReadonlyArray<[label: string, name: string, shift: [number, number]]> = [
  ['←', 'เลื่อน mask ไปซ้าย 1 pixel', [-1, 0]],
  ['↑', 'เลื่อน mask ขึ้น 1 pixel', [0, -1]],
  ['↓', 'เลื่อน mask ลง 1 pixel', [0, 1]],
  ['→', 'เลื่อน mask ไปขวา 1 pixel', [1, 0]],
];

export function DsaBar({ dsa, onDsa }: DsaBarProps) {
  return (
    <div className="cine-bar dsa-bar" onMouseDown={stopHere}>
      <span>DSA · mask {dsa.mask + 1}</span>
      <button type="button" title="ใช้ frame ที่ดูอยู่เป็น mask (ภาพก่อนสารทึบแสงมา)" onClick={() => onDsa('mask')}>
        Mask = นี้
      </button>
      {shifts.map(([label, name, shift]) => (
        <button key={label} type="button" title={name} aria-label={name} onClick={() => onDsa([shift[0], shift[1]])}>
          {label}
        </button>
      ))}
      <span>
        {dsa.dx}, {dsa.dy}
      </span>
      <button type="button" title="หาการเลื่อน mask ที่เหลือเงาน้อยที่สุดสำหรับ frame นี้ (แก้ผู้ป่วยขยับ)" onClick={() => onDsa('auto')}>
        Auto
      </button>
      <button type="button" title="ปิด DSA กลับไปภาพเดิม" onClick={() => onDsa('off')}>
        Off
      </button>
    </div>
  );
}
