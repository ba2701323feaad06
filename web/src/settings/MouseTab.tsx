// The mouse tab: which tool each button holds, the side-button test and
// the way back to the defaults.
import { dragToolChoices, leftToolChoices, sideButtonChoices } from '../prefs/prefs';
import type { DragTool, LeftTool, SideButton } from '../prefs/prefs';
import { resetPrefs, setPrefs } from '../prefs/prefsStore';
import { usePrefs } from '../prefs/usePrefs';
import { SideButtonTest } from '../shell/sideButtons';
import { toolTable } from '../tools/toolTable';
import { SelectRow } from './rows';

const toolLabel = (id: string) => toolTable.find((t) => t.id === id)?.label ?? id;

const dragTexts: Record<DragTool, string> = { wl: 'W/L', zoom: 'Zoom', pan: 'Pan (เลื่อนภาพ)' };

const sideTexts: Record<SideButton, string> = {
  zoom: 'Zoom (ลากลง = ใกล้ขึ้น)',
  length: 'วัด Length',
  wl: 'W/L',
  pan: 'Pan (เลื่อนภาพ)',
  scroll: 'Scroll (เลื่อนดูภาพ)',
  none: 'ไม่ใช้',
};

export function MouseTab() {
  const prefs = usePrefs();
  return (
    <div className="settings-body">
      <SelectRow<LeftTool>
        label="ปุ่มซ้าย: เครื่องมือตอนเปิดโปรแกรม และเมื่อกด Esc"
        hint="เลือกเครื่องมืออื่นให้ปุ่มซ้ายได้ตลอดจากแถบด้านบน"
        value={prefs.left}
        options={leftToolChoices}
        text={toolLabel}
        onChange={(left) => setPrefs({ left })}
      />
      <SelectRow<DragTool>
        label="ปุ่มขวา: กดค้างแล้วลาก"
        hint="คลิกขวาเฉย ๆ = เมนู"
        value={prefs.right}
        options={dragToolChoices}
        text={(o) => dragTexts[o]}
        onChange={(right) => setPrefs({ right })}
      />
      <SelectRow<DragTool>
        label="ปุ่มกลาง (กดล้อ): กดค้างแล้วลาก"
        value={prefs.middle}
        options={dragToolChoices}
        text={(o) => dragTexts[o]}
        onChange={(middle) => setPrefs({ middle })}
      />
      <SelectRow<SideButton>
        label="ปุ่มข้าง Back (ปุ่มหลัง ใกล้ข้อมือ): กดค้างแล้วลาก"
        hint="เมาส์ที่มีปุ่มข้าง (ปุ่มใต้นิ้วโป้ง) · ถ้าสองปุ่มสลับกับที่ถนัด ให้สลับตรงนี้"
        value={prefs.back}
        options={sideButtonChoices}
        text={(o) => sideTexts[o]}
        onChange={(back) => setPrefs({ back })}
      />
      <SelectRow<SideButton>
        label="ปุ่มข้าง Forward (ปุ่มหน้า): กดค้างแล้วลาก"
        value={prefs.forward}
        options={sideButtonChoices}
        text={(o) => sideTexts[o]}
        onChange={(forward) => setPrefs({ forward })}
      />
      <SideButtonTest />
      <p className="settings-note">ล้อเลื่อน = เลื่อนดูภาพ · Ctrl + ล้อ หรือบีบนิ้วบน trackpad = ซูม</p>
      <div>
        <button type="button" onClick={() => resetPrefs('buttons')}>
          คืนค่าเริ่มต้น
        </button>
      </div>
    </div>
  );
}
