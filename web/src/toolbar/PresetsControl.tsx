import { Icon } from '../icons/Icon';

export interface PresetEntry {
  group: string;
  label: string;
  ww: number;
  wl: number;
  key?: number | string;
  own?: number;
}

export const filters: [string, string][] = [
  ['none', 'Off'],
  ['sharpen', 'Sharpen'],
  ['sharpen2', 'Sharpen +'],
  ['smooth', 'Smooth'],
  ['smooth2', 'Smooth +'],
];

export interface PresetsControlProps {
  presets: PresetEntry[];
  filter: string;
  mpr: boolean;
  disabled: boolean;
  onPreset: (preset: PresetEntry) => void;
  onCustomWindow: () => void;
  onSavePreset: () => void;
  onDeletePreset: (own: number) => void;
  onFilter: (key: string) => void;
}

/** The text of one preset entry in the native list. */
export function presetText(p: PresetEntry): string {
  return `${p.key ? `${p.key}  ` : '    '}${p.label} (${Math.round(p.ww)}/${Math.round(p.wl)})`;
}

/** The Presets button: a native list laid invisibly over it, always back at its first entry. */
export function PresetsControl(props: PresetsControlProps) {
  const groups = [...new Set(props.presets.map((p) => p.group))];
  const own = props.presets.filter((p) => p.own !== undefined);
  const choose = (value: string) => {
    if (value === 'custom') props.onCustomWindow();
    else if (value === 'save') props.onSavePreset();
    else if (value.startsWith('del:')) props.onDeletePreset(Number(value.slice(4)));
    else if (value.startsWith('f:')) props.onFilter(value.slice(2));
    else if (/^\d+$/.test(value) && props.presets[Number(value)]) props.onPreset(props.presets[Number(value)]);
  };
  return (
    <label
      className={props.disabled ? 'select-btn disabled' : 'select-btn'}
      title="W/L preset, กำหนด W/L เอง (⇧W), preset ของคุณเอง และฟิลเตอร์ภาพ · ปุ่มลัด: CT 1 Brain 2 Subdural 3 Stroke 4 Lung 5 Mediastinum 6 Abdomen 7 Liver 8 Bone · X-ray 1, 2… = ค่าในไฟล์ · 9 = Full range"
    >
      <Icon name="presets" />
      <span>Presets</span>
      <select value="" disabled={props.disabled} aria-label="Presets" onChange={(e) => choose(e.target.value)}>
        <option value="" disabled>
          Presets
        </option>
        <option value="custom">กำหนด W/L เอง… (⇧W)</option>
        {groups.map((group) => (
          <optgroup key={group} label={group}>
            {props.presets.map((p, i) =>
              p.group === group ? (
                <option key={i} value={String(i)}>
                  {presetText(p)}
                </option>
              ) : null,
            )}
          </optgroup>
        ))}
        {!props.mpr && (
          <optgroup label={own.length > 0 ? 'แก้ไข My presets' : 'My presets'}>
            <option value="save">＋ บันทึก W/L ตอนนี้เป็น preset…</option>
            {own.map((p) => (
              <option key={`del:${p.own}`} value={`del:${p.own}`}>
                ✕ ลบ {p.label}
              </option>
            ))}
          </optgroup>
        )}
        {!props.mpr && (
          <optgroup label="Filter (แค่การแสดงผล ค่าที่วัดไม่เปลี่ยน)">
            {filters.map(([key, label]) => (
              <option key={key} value={`f:${key}`}>
                {`${key === props.filter ? '✓ ' : '    '}${label}`}
              </option>
            ))}
          </optgroup>
        )}
      </select>
    </label>
  );
}
