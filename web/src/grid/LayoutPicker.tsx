// The custom layout picker beside the five layout buttons: a pop-up of
// 4 × 6 squares; the highlighted block is the grid a click gives.

import { useRef, useState } from 'react';
import { Popup } from '../contextMenu/Popup';
import { isFixedLayout, layoutOf, maxCols, maxRows } from './layouts';
import type { Layout } from './layouts';
import '../styles/viewer.css';

export interface LayoutPickerProps {
  layout: Layout;
  onLayout(layout: Layout): void;
}

export const pickerHint = 'เลือกจำนวนช่องเอง เช่น 2×6';
export const priorNote = '2 แถว (3 คอลัมน์ขึ้นไป): ถ้าเปิดของเดิมอยู่ แถวบน = ปัจจุบัน แถวล่าง = ของเดิม';

type Size = { rows: number; cols: number };

export function LayoutPicker({ layout, onLayout }: LayoutPickerProps) {
  const [open, setOpen] = useState(false);
  const [hovered, setHovered] = useState<Size>();
  const rootRef = useRef<HTMLDivElement>(null);

  const close = () => {
    setOpen(false);
    setHovered(undefined);
  };

  const custom = !isFixedLayout(layout);
  const shown = hovered ?? { rows: layout.rows, cols: layout.cols };
  const squares: Size[] = [];
  for (let n = 0; n < maxRows * maxCols; n++) squares.push({ rows: Math.floor(n / maxCols) + 1, cols: (n % maxCols) + 1 });

  return (
    <div className="menu-anchor" ref={rootRef}>
      <button
        type="button"
        className={custom ? 'on' : undefined}
        data-icon="layout-more"
        aria-label="เลือกจำนวนช่องเอง"
        aria-haspopup="dialog"
        aria-expanded={open}
        title={custom ? `${layout.label} · ${pickerHint}` : pickerHint}
        onClick={() => (open ? close() : setOpen(true))}
      >
        ⊞
      </button>
      {open && (
        <Popup anchor={rootRef} onClose={close} className="context-menu layout-picker" role="dialog" aria-label="เลือกจำนวนช่อง">
          <div className="layout-squares" onMouseLeave={() => setHovered(undefined)}>
            {squares.map((size) => (
              <button
                key={`${size.rows}x${size.cols}`}
                type="button"
                className={size.rows <= shown.rows && size.cols <= shown.cols ? 'in' : undefined}
                aria-label={`${size.rows}×${size.cols}`}
                onMouseEnter={() => setHovered(size)}
                onFocus={() => setHovered(size)}
                onClick={() => {
                  close();
                  onLayout(layoutOf(size.rows, size.cols));
                }}
              />
            ))}
          </div>
          <div className="layout-size">
            {shown.rows} แถว × {shown.cols} คอลัมน์ · {shown.rows * shown.cols} ช่อง
          </div>
          <div className="layout-note">{priorNote}</div>
        </Popup>
      )}
    </div>
  );
}
