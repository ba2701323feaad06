// The tool bar's tools in tool bar order, with their default letters and the
// tools the left button holds; `more` marks those in the More menu.

import type { Prefs } from '../prefs/prefs';

export interface ToolEntry {
  id: string;
  label: string;
  title: string;
  key: string;
  toolName: string;
  more?: boolean;
}

export const toolTable: readonly ToolEntry[] = [
  { id: 'scroll', label: 'Scroll', key: '', toolName: 'StackScroll', title: 'เลื่อนดูภาพ (ค่าเริ่มต้น): กดซ้ายค้างแล้วลากขึ้น/ลง เลื่อนภาพได้เร็ว · กดล้อค้างแล้วลาก = W/L · ปุ่มขวาลาก = ซูม · ใช้เครื่องมืออื่นเสร็จแล้วกดปุ่มนี้หรือ Esc เพื่อกลับมา' },
  { id: 'cursor', label: 'Cursor', key: 'x', toolName: 'LinkedCursor', title: 'เคอร์เซอร์เชื่อมช่อง: กดหรือลากบนภาพ (เช่น axial) ช่องอื่นของการตรวจเดียวกันเลื่อนไปที่จุดนั้นทันที (เช่น sagittal) (X)' },
  { id: 'wl', label: 'W/L', key: 'w', toolName: 'WindowLevel', title: 'ปรับแสง/คอนทราสต์ (W)' },
  { id: 'pan', label: 'Pan', key: 'p', toolName: 'Pan', title: 'เลื่อนภาพ (P)' },
  { id: 'zoom', label: 'Zoom', key: 'z', toolName: 'Zoom', title: 'ซูม (Z)' },
  { id: 'magnify', label: 'Loupe', key: 'm', toolName: 'Magnify', title: 'แว่นขยาย กดค้างแล้วลาก (M)' },
  { id: 'length', label: 'Length', key: 'l', toolName: 'Length', title: 'วัดระยะ (L)' },
  { id: 'autosize', label: 'Auto size', key: 'q', toolName: 'AutoSize', title: 'วัดให้อัตโนมัติ: คลิกที่ก้อนหรือรอยโรค ระบบหาขอบตามสีที่เห็นแล้ววัดยาว × กว้าง · ลากจุดปลายแก้ได้ · เครื่องมือวัดเองยังใช้ได้เหมือนเดิม (Q)' },
  { id: 'angle', label: 'Angle', key: 'a', toolName: 'Angle', title: 'วัดมุม 3 จุด (A)' },
  { id: 'cobb', label: 'Cobb', key: 'c', toolName: 'CobbAngle', title: 'Cobb angle: ลาก 2 เส้น (C)' },
  { id: 'ctr', label: 'CTR', key: 't', toolName: 'CTR', title: 'Cardiothoracic ratio: ลากเส้นความกว้างหัวใจ และทรวงอก (T)' },
  { id: 'roi', label: 'ROI', key: 'e', toolName: 'EllipticalROI', title: 'วงรี: ค่าเฉลี่ย/SD/พื้นที่ (E)' },
  { id: 'probe', label: 'Probe', key: 'u', toolName: 'Probe', title: 'คลิกดูค่า HU (CT) หรือค่า pixel (ภาพอื่น) (U)' },
  { id: 'arrow', label: 'Arrow', key: 'n', toolName: 'ArrowAnnotate', title: 'ลูกศรพร้อมข้อความ (N)' },
  { id: 'polygon', label: 'Polygon', key: 'g', toolName: 'Polygon', more: true, title: 'รูปหลายเหลี่ยม: คลิกทีละจุด ดับเบิลคลิกหรือคลิกจุดแรกเพื่อปิด · พื้นที่และเส้นรอบรูป (G)' },
  { id: 'polyline', label: 'Polyline', key: 'o', toolName: 'Polyline', more: true, title: 'เส้นหลายจุด: คลิกทีละจุด ดับเบิลคลิกเพื่อจบ · ความยาวรวม (O)' },
  { id: 'deviation', label: 'Deviation', key: 'd', toolName: 'Deviation', more: true, title: 'ระยะตั้งฉากจากจุดถึงเส้น เช่น midline shift: คลิก 2 จุดเป็นเส้นอ้างอิง แล้วคลิกจุดที่จะวัด (D)' },
  { id: 'pencil', label: 'Pencil', key: 'b', toolName: 'Pencil', more: true, title: 'ดินสอ: ลากวาดเส้นอิสระเพื่อทำเครื่องหมาย (B)' },
  { id: 'bleed', label: 'Bleed volume', key: 'j', toolName: 'BleedVolume', more: true, title: 'ปริมาตรเลือดออกใน CT สมอง: คลิกกลางก้อนเลือด ระบบนับเนื้อเลือดที่ต่อกันทุก slice เป็น mL พร้อม ABC/2 · สีแดงคือส่วนที่นับ · วัดเองยังได้เหมือนเดิม (J)' },
];

/** A tool's letter: the user's (an empty one means none), else the table's. */
export function toolKey(id: string, prefs: Pick<Prefs, 'keys'>): string {
  if (Object.prototype.hasOwnProperty.call(prefs.keys, id)) return prefs.keys[id];
  return toolTable.find((t) => t.id === id)?.key ?? '';
}

/** The letter in capitals; "Esc" for the default tool without a letter. */
export function toolKeyLabel(id: string, prefs: Pick<Prefs, 'keys' | 'left'>): string {
  const key = toolKey(id, prefs);
  if (key) return key.toUpperCase();
  return id === prefs.left ? 'Esc' : '';
}

/** The tooltip with the tool's current letter in place of the default one. */
export function toolTitle(entry: ToolEntry, prefs: Pick<Prefs, 'keys' | 'left'>): string {
  const base = entry.title.replace(/ \([A-Z]\)$/, '');
  const label = toolKeyLabel(entry.id, prefs);
  return /^[A-Z]$/.test(label) ? `${base} (${label})` : base;
}

/** The tools that stay selectable while the MPR view is shown. */
export const mprToolIds: readonly string[] = ['scroll', 'wl', 'pan', 'zoom', 'length', 'angle', 'roi'];

/** With one of these selected, a double click on a cell maximizes it. */
export const maximizeToolIds: readonly string[] = [
  'scroll', 'cursor', 'wl', 'pan', 'zoom', 'magnify', 'length', 'autosize', 'angle', 'cobb', 'ctr', 'roi', 'probe', 'deviation',
];
