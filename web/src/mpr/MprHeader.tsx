// The MPR view's header: title, view switch, slab or 3D controls, exit.
import { Icon } from '../icons/Icon';
import { slabModes, slabThicknesses, stlThresholds } from './constants';
import type { SlabMode, VolumePreset } from './constants';
import { releaseFocus } from '../toolbar/releaseFocus';

export interface MprHeaderProps {
  title: string;
  building: boolean;
  mode: 'planes' | '3d';
  slabMode: SlabMode;
  slabThickness: number;
  crosshair: boolean;
  presets: VolumePreset[];
  preset: string;
  savedViews: number;
  canVideo: boolean;
  ct: boolean;
  /** Why the surface cannot be made yet (the volume still loading), else empty. */
  stlWait: string;
  onMode(mode: 'planes' | '3d'): void;
  onSlab(mode: SlabMode, thickness: number): void;
  onCrosshair(): void;
  onResetPlanes(): void;
  onPreset(name: string): void;
  onReset3d(): void;
  onSaveView(): void;
  onShowView(n: number): void;
  onMovie(): void;
  onStl(key: string): void;
  onExit(): void;
}

export function MprHeader(p: MprHeaderProps) {
  const threeD = p.mode === '3d';
  return (
    <div className="mpr-header" {...releaseFocus}>
      <span className="mpr-title">{p.title + (p.building ? ' · กำลังสร้าง volume…' : '')}</span>
      <div className="group" role="radiogroup" aria-label="มุมมอง">
        <button type="button" role="radio" aria-checked={!threeD} className={!threeD ? 'on' : undefined} title="3 ระนาบ: axial, coronal, sagittal" onClick={() => p.onMode('planes')}>
          MPR
        </button>
        <button
          type="button"
          role="radio"
          aria-checked={threeD}
          className={threeD ? 'on' : undefined}
          disabled={p.building}
          title="3D volume rendering: ลากซ้าย = หมุน · ลากขวาหรือ scroll = ซูม · ลากปุ่มกลาง = เลื่อน"
          onClick={() => p.onMode('3d')}
        >
          3D
        </button>
      </div>
      {threeD ? (
        <div className="group">
          <select aria-label="3D preset" title="เลือกสิ่งที่จะแสดง" value={p.preset} onChange={(e) => p.onPreset(e.target.value)}>
            {p.presets.map((preset) => (
              <option key={preset.name} value={preset.name}>
                {preset.label}
              </option>
            ))}
          </select>
          <button type="button" title="กลับไปมุมมองด้านหน้า เห็นทั้งก้อน" onClick={p.onReset3d}>
            Reset
          </button>
          <button type="button" title="จำมุมมองนี้ไว้ (มุมและ preset) กดปุ่มเลขเพื่อกลับมาดู · อยู่จนออกจาก MPR" onClick={p.onSaveView}>
            Save view
          </button>
          {Array.from({ length: p.savedViews }, (_, i) => (
            <button key={i} type="button" className="chip" title={`กลับไปมุมมองที่ ${i + 1}`} onClick={() => p.onShowView(i)}>
              {i + 1}
            </button>
          ))}
          <button type="button" title="วิดีโอ MP4 หมุนรอบ 1 รอบ" disabled={!p.canVideo} onClick={p.onMovie}>
            Movie
          </button>
          {p.ct && (
            <select
              aria-label="Export STL"
              title={p.stlWait || 'บันทึกพื้นผิวเป็นไฟล์ STL (สำหรับพิมพ์ 3 มิติ หรือโปรแกรม 3D อื่น)'}
              value=""
              disabled={p.stlWait !== ''}
              onChange={(e) => p.onStl(e.target.value)}
            >
              <option value="" disabled>
                STL…
              </option>
              {stlThresholds.map((t) => (
                <option key={t.key} value={t.key}>
                  {t.label}
                </option>
              ))}
            </select>
          )}
        </div>
      ) : (
        <div className="group">
          <div role="radiogroup" aria-label="Slab" className="group">
            {slabModes.map((m) => (
              <button
                key={m.key}
                type="button"
                role="radio"
                aria-checked={p.slabMode === m.key}
                className={p.slabMode === m.key ? 'on' : undefined}
                title={m.title}
                onClick={() => p.onSlab(m.key, p.slabThickness)}
              >
                {m.label}
              </button>
            ))}
          </div>
          <select
            aria-label="ความหนา slab"
            title="ความหนาของ slab (mm)"
            value={p.slabThickness}
            disabled={p.slabMode === 'normal'}
            onChange={(e) => p.onSlab(p.slabMode, Number(e.target.value))}
          >
            {slabThicknesses.map((t) => (
              <option key={t} value={t}>
                {t} mm
              </option>
            ))}
          </select>
          <button
            type="button"
            aria-pressed={p.crosshair}
            className={p.crosshair ? 'on' : undefined}
            title="ลากเส้นกากบาท: ทุกระนาบเลื่อนตาม · ลากจุดกลมบนเส้น: หมุนระนาบ (oblique)"
            onClick={p.onCrosshair}
          >
            <Icon name="ref-cursor" />
            <span>Crosshair</span>
          </button>
          <button type="button" title="ระนาบกลับเป็น axial / coronal / sagittal ตรง ๆ (หลังหมุนเส้นกากบาท)" onClick={p.onResetPlanes}>
            <Icon name="reset" />
            <span>Reset planes</span>
          </button>
        </div>
      )}
      <button type="button" title="กลับไปหน้าภาพปกติ (Esc)" onClick={p.onExit}>
        <Icon name="close-all" />
        <span>Exit MPR</span>
      </button>
    </div>
  );
}
