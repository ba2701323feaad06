// The mouse tab: which tool each button holds, the side-button test and
// the way back to the defaults.
import { dragToolChoices, leftToolChoices, sideButtonChoices } from '../prefs/prefs';
import type { DragTool, Prefs, SideButton } from '../prefs/prefs';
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

type ButtonPref = 'left' | 'right' | 'middle' | 'back' | 'forward';

/** The rows of the tab: the preference, its label and hint, its choices and their texts. */
const buttonRows: { pref: ButtonPref; label: string; hint?: string; options: readonly string[]; text(option: string): string }[] = [
  {
    pref: 'left',
    label: 'ปุ่มซ้าย: เครื่องมือตอนเปิดโปรแกรม และเมื่อกด Esc',
    hint: 'เลือกเครื่องมืออื่นให้ปุ่มซ้ายได้ตลอดจากแถบด้านบน',
    options: leftToolChoices,
    text: toolLabel,
  },
  { pref: 'right', label: 'ปุ่มขวา: กดค้างแล้วลาก', hint: 'คลิกขวาเฉย ๆ = เมนู', options: dragToolChoices, text: (o) => dragTexts[o as DragTool] },
  { pref: 'middle', label: 'ปุ่มกลาง (กดล้อ): กดค้างแล้วลาก', options: dragToolChoices, text: (o) => dragTexts[o as DragTool] },
  {
    pref: 'back',
    label: 'ปุ่มข้าง Back (ปุ่มหลัง ใกล้ข้อมือ): กดค้างแล้วลาก',
    hint: 'เมาส์ที่มีปุ่มข้าง (ปุ่มใต้นิ้วโป้ง) · ถ้าสองปุ่มสลับกับที่ถนัด ให้สลับตรงนี้',
    options: sideButtonChoices,
    text: (o) => sideTexts[o as SideButton],
  },
  { pref: 'forward', label: 'ปุ่มข้าง Forward (ปุ่มหน้า): กดค้างแล้วลาก', options: sideButtonChoices, text: (o) => sideTexts[o as SideButton] },
];

export function MouseTab() {
  const prefs = usePrefs();
  return (
    <div className="settings-body">
      {buttonRows.map((row) => (
        <SelectRow<string>
          key={row.pref}
          label={row.label}
          hint={row.hint}
          value={prefs[row.pref]}
          options={row.options}
          text={row.text}
          onChange={(choice) => setPrefs({ [row.pref]: choice } as Partial<Prefs>)}
        />
      ))}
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
