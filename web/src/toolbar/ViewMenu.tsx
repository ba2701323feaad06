import { useCallback, useRef, useState } from 'react';
import { isMac } from '../shell/platform';
import type { ViewFlags } from '../app/seams';
import { Popup } from '../contextMenu/Popup';
import type { Align } from '../contextMenu/placement';

export interface ViewMenuProps {
  view: ViewFlags;
  namesHidden: boolean;
  refLines: boolean;
  canLines: boolean;
  hasImage: boolean;
  tags: boolean;
  onAction: (key: string) => void;
  /** `end`: the menu's right edge under the button's (the collapsed study bar). */
  align?: Align;
}

interface Row {
  key: string;
  label: string;
  on: boolean;
  title: string;
  shortcut: [string, string];
  disabled?: boolean;
}

export function viewRows(p: Omit<ViewMenuProps, 'onAction' | 'align'>): (Row | 'separator')[] {
  return [
    { key: 'text', label: 'ตัวหนังสือมุมภาพ', on: p.view.text, title: 'ข้อความที่มุมภาพ · อักษรทิศ R/L, A/P, H/F ป้าย PRIOR และป้ายคนละคนไข้ยังแสดงเสมอ', shortcut: ['F12', 'F12'] },
    { key: 'lines', label: 'เส้นอ้างอิง (Show lines)', on: p.refLines, title: 'เส้นบอกตำแหน่งของภาพในช่องอื่น', shortcut: ['Ctrl+F12', '⌃F12'], disabled: !p.canLines },
    { key: 'measurements', label: 'เส้นวัด', on: p.view.measurements, title: 'ซ่อนไว้ชั่วคราว ไม่ได้ลบ · วัดเส้นใหม่ = แสดงกลับทั้งหมด', shortcut: ['Alt+F12', '⌥F12'] },
    { key: 'overlays', label: 'DICOM overlay', on: p.view.overlays, title: 'เส้นหรือตัวอักษรที่เครื่องตรวจฝังมาในไฟล์ · ภาพใน MPR เปลี่ยนเมื่อเข้า MPR ครั้งถัดไป', shortcut: ['Ctrl+Shift+F12', '⌃⇧F12'] },
    { key: 'patient', label: 'ข้อมูลคนไข้', on: !p.namesHidden, title: 'ชื่อ HN และชื่อโรงพยาบาล', shortcut: ['H · Shift+F12', 'H · ⇧F12'] },
    'separator',
    { key: 'tags', label: 'DICOM tags', on: p.tags, title: 'ข้อมูลทั้งหมดในไฟล์ของภาพที่เลือก', shortcut: ['Ctrl+Alt+T', '⌃⌥T'], disabled: !p.hasImage },
  ];
}

/** The small menu of view switches; it stays open after a choice. */
export function ViewMenu(props: ViewMenuProps) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  const hiding = !props.view.text || !props.view.measurements || !props.view.overlays;
  return (
    <div className="menu-anchor" ref={anchor}>
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        className={hiding ? 'on' : undefined}
        title={hiding ? 'มีบางอย่างซ่อนอยู่ · กดเพื่อดู' : 'แสดงหรือซ่อน: ตัวหนังสือบนภาพ เส้นอ้างอิง ข้อมูลคนไข้ เส้นวัด DICOM overlay'}
        onClick={() => setOpen((o) => !o)}
      >
        แสดง ▾
      </button>
      {open && (
        <Popup anchor={anchor} align={props.align} onClose={close} className="context-menu view-menu" role="menu">
          {viewRows(props).map((row, i) =>
            row === 'separator' ? (
              <div key={i} className="menu-sep" role="separator" />
            ) : (
              <button
                key={row.key}
                type="button"
                role="menuitemcheckbox"
                aria-checked={row.on}
                className="menu-item"
                title={row.title}
                disabled={row.disabled}
                onClick={() => props.onAction(row.key)}
              >
                <span className="menu-check">{row.on ? '✓' : ''}</span>
                <span>{row.label}</span>
                <span className="menu-key">{isMac ? row.shortcut[1] : row.shortcut[0]}</span>
              </button>
            ),
          )}
        </Popup>
      )}
    </div>
  );
}
