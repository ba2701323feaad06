import { useCallback, useRef, useState } from 'react';
import { Icon } from '../icons/Icon';
import { toolIcon } from '../icons/iconTable';
import { usePrefs } from '../prefs/usePrefs';
import { toolKeyLabel, toolTable, toolTitle } from '../tools/toolTable';
import { IconButton } from './IconButton';
import { Popup } from '../contextMenu/Popup';

export interface MoreMenuProps {
  tool: string;
  crosshair: boolean;
  disabled: boolean;
  isToolAvailable: (id: string) => boolean;
  onSelectTool: (id: string) => void;
  /** Absent until their features are installed; their items are disabled meanwhile. */
  onTimeCurve?: () => void;
  onDsa?: () => void;
  onAspects?: () => void;
  onBleedSummary?: () => void;
}

/** One action of the menu: icon, label and tooltip. */
function ActionItem({ icon, label, title, onClick }: { icon: string; label: string; title: string; onClick?: () => void }) {
  return (
    <button type="button" role="menuitem" className="menu-item" title={title} disabled={!onClick} onClick={onClick}>
      <Icon name={icon} />
      <span>{label}</span>
    </button>
  );
}

export function MoreMenu(props: MoreMenuProps) {
  const prefs = usePrefs();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  const moreTools = toolTable.filter((t) => t.more);
  const chosen = moreTools.find((t) => t.id === props.tool);
  const act = (action?: () => void) =>
    action &&
    (() => {
      setOpen(false);
      action();
    });
  return (
    <div className="menu-anchor" ref={anchor}>
      <IconButton
        icon={chosen ? toolIcon(chosen.id) : 'more'}
        label={chosen ? chosen.label : 'More'}
        title="เครื่องมือวัดเพิ่มเติม: Polygon, Polyline, Deviation, Pencil, Bleed volume"
        aria-haspopup="menu"
        aria-expanded={open}
        className={chosen || open ? 'on' : undefined}
        disabled={props.disabled}
        onClick={() => setOpen((o) => !o)}
      />
      {open && (
        <Popup anchor={anchor} onClose={close} className="context-menu export-menu" role="menu">
          {moreTools.map((t) => (
            <button
              key={t.id}
              type="button"
              role="menuitemradio"
              aria-checked={t.id === props.tool && !props.crosshair}
              className="menu-item"
              title={toolTitle(t, prefs)}
              disabled={!props.isToolAvailable(t.id)}
              onClick={act(() => props.onSelectTool(t.id))}
            >
              <Icon name={toolIcon(t.id)} />
              <span>{t.label}</span>
              <span className="menu-key">{toolKeyLabel(t.id, prefs)}</span>
            </button>
          ))}
          <div className="menu-sep" role="separator" />
          <ActionItem icon="roi" label="Time curve ของ ROI" title="กราฟค่าเฉลี่ยใน ROI (วงรี) ของภาพนี้ เทียบทุก phase / ทุก frame ที่ตำแหน่งเดียวกัน" onClick={act(props.onTimeCurve)} />
          <ActionItem icon="invert" label="DSA (ลบภาพ mask)" title="DSA: ภาพหลาย frame (เช่น angiography) ลบด้วยภาพ mask ให้เหลือแต่เส้นเลือดที่มีสารทึบแสง · กดอีกครั้งเพื่อปิด" onClick={act(props.onDsa)} />
          <div className="menu-sep" role="separator" />
          <ActionItem icon="mpr" label="ASPECTS (CT stroke)" title="ASPECTS ของ CT สมองไม่ฉีดสี: แพทย์คลิกเลือก 10 บริเวณ โปรแกรมรวมคะแนนและสร้างภาพสรุป" onClick={act(props.onAspects)} />
          <ActionItem icon="bleed" label="ภาพสรุป Bleed volume" title="ภาพใหม่จากผล Bleed volume ล่าสุดของช่องนี้: slice ที่ก้อนใหญ่สุด + ปริมาตร + ข้อความว่าโปรแกรมสร้าง" onClick={act(props.onBleedSummary)} />
        </Popup>
      )}
    </div>
  );
}
