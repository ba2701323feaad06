// The strip at the top of every window: the HN box, the open buttons, the
// left-button tools, the image and measurement commands and the export menu.
import type { ReactNode } from 'react';
import { toolIcon } from '../icons/iconTable';
import { usePrefs } from '../prefs/usePrefs';
import { mprToolIds, toolTable, toolTitle } from '../tools/toolTable';
import { ExportMenu } from './ExportMenu';
import { IconButton } from './IconButton';
import { MoreMenu } from './MoreMenu';
import { PresetsControl } from './PresetsControl';
import type { PresetEntry } from './PresetsControl';
import { releaseFocus } from './releaseFocus';

export type ViewOperation = 'invert' | 'rotate' | 'flip' | 'reset';

export interface ToolbarProps {
  busy: boolean;
  hasImage: boolean;
  presets: PresetEntry[];
  tool: string;
  filter: string;
  mpr: boolean;
  crosshair: boolean;
  canMpr: boolean;
  /** Why the active series cannot open in MPR (the button's tooltip then). */
  mprRefusal?: string;
  cinePlaying: boolean;
  canCine: boolean;
  canVideo: boolean;
  noVideoEncoder: boolean;
  canSend: boolean;
  /** The export menu's picture and file entries can act (their feature is installed). */
  canExportPicture?: boolean;
  /** The HN search box (a tool bar group of its own), when the PACS client provides one. */
  searchBox?: ReactNode;
  /** Whether a tool of the tool table is there to select (else its button is disabled). */
  isToolAvailable: (id: string) => boolean;
  onOpenFolder: () => void;
  onOpenFiles: () => void;
  onSelectTool: (id: string) => void;
  withImage: (operation: ViewOperation) => void;
  onPreset: (preset: PresetEntry) => void;
  onCustomWindow: () => void;
  onSavePreset: () => void;
  onDeletePreset: (own: number) => void;
  onFilter: (key: string) => void;
  // Commands of features built in their own modules: absent until the
  // feature is installed, and their control is disabled meanwhile.
  onCalibrate?: () => void;
  onCine?: () => void;
  onExport?: (value: string) => void;
  onMpr?: () => void;
  onDelete?: () => void;
  onClear?: () => void;
  onTimeCurve?: () => void;
  onDsa?: () => void;
  onAspects?: () => void;
  onBleedSummary?: () => void;
}

/** What the bar disables: "no image" = neither an image nor MPR; "stack only" = no image, or MPR. */
export function toolbarSwitches(p: Pick<ToolbarProps, 'hasImage' | 'mpr'>) {
  const noImage = !p.hasImage && !p.mpr;
  return { noImage, stackOnly: noImage || p.mpr };
}

export function Toolbar(p: ToolbarProps) {
  const prefs = usePrefs();
  const { noImage, stackOnly } = toolbarSwitches(p);
  return (
    <header className="toolbar" data-window-drag-region="deep" {...releaseFocus}>
      {p.searchBox}
      <div className="group">
        <IconButton icon="open-folder" label="Folder" title="เปิดโฟลเดอร์ หรือแผ่น CD/USB" disabled={p.busy} onClick={p.onOpenFolder} />
        <IconButton icon="open-files" label="Files" title="เปิดไฟล์ DICOM" disabled={p.busy} onClick={p.onOpenFiles} />
      </div>
      <div className="group" role="radiogroup" aria-label="เครื่องมือเมาส์ซ้าย">
        {toolTable
          .filter((t) => !t.more)
          .map((t) => {
            const chosen = t.id === p.tool && !p.crosshair;
            return (
              <IconButton
                key={t.id}
                role="radio"
                aria-checked={chosen}
                icon={toolIcon(t.id)}
                label={t.label}
                title={toolTitle(t, prefs)}
                className={chosen ? 'on' : undefined}
                disabled={noImage || !p.isToolAvailable(t.id) || (p.mpr && !mprToolIds.includes(t.id))}
                onClick={() => p.onSelectTool(t.id)}
              />
            );
          })}
        <MoreMenu
          tool={p.tool}
          crosshair={p.crosshair}
          disabled={stackOnly}
          isToolAvailable={p.isToolAvailable}
          onSelectTool={p.onSelectTool}
          onTimeCurve={p.onTimeCurve}
          onDsa={p.onDsa}
          onAspects={p.onAspects}
          onBleedSummary={p.onBleedSummary}
        />
      </div>
      <div className="group">
        <IconButton icon="invert" label="Invert" title="กลับสีขาว-ดำ (I)" disabled={stackOnly} onClick={() => p.withImage('invert')} />
        <IconButton icon="rotate" label="Rotate" title="หมุนขวา 90° (R) · หมุนซ้าย (Shift+R)" disabled={stackOnly} onClick={() => p.withImage('rotate')} />
        <IconButton icon="flip" label="Flip" title="พลิกซ้าย-ขวา (F) · พลิกบน-ล่าง (V)" disabled={stackOnly} onClick={() => p.withImage('flip')} />
        <PresetsControl
          presets={p.presets}
          filter={p.filter}
          mpr={p.mpr}
          disabled={noImage}
          onPreset={p.onPreset}
          onCustomWindow={p.onCustomWindow}
          onSavePreset={p.onSavePreset}
          onDeletePreset={p.onDeletePreset}
          onFilter={p.onFilter}
        />
        <IconButton icon="reset" label="Reset" title="ภาพกลับเป็นเหมือนตอนเปิด (Home)" disabled={stackOnly} onClick={() => p.withImage('reset')} />
        <IconButton
          icon={p.cinePlaying ? 'pause' : 'play'}
          label="Cine"
          title="เล่นภาพต่อเนื่อง (Space) · CT/MR เลื่อนทีละ slice · ultrasound เล่นคลิป"
          className={p.cinePlaying ? 'on' : undefined}
          aria-pressed={p.cinePlaying}
          disabled={stackOnly || !p.canCine || !p.onCine}
          onClick={p.onCine}
        />
        <IconButton
          icon="mpr"
          label="MPR"
          title={p.mpr ? 'ออกจาก MPR (Esc)' : p.hasImage && p.mprRefusal ? p.mprRefusal : 'MPR: ดู axial, coronal, sagittal จาก CT/MR series นี้'}
          className={p.mpr ? 'on' : undefined}
          aria-pressed={p.mpr}
          disabled={!p.onMpr || (!p.mpr && (noImage || !p.canMpr))}
          onClick={p.onMpr}
        />
      </div>
      <div className="group">
        <IconButton
          icon="calibrate"
          label="Calibrate"
          title="เทียบขนาดกับวัตถุที่รู้ขนาดจริง: ลากเส้น Length บนวัตถุนั้นก่อน"
          disabled={stackOnly || !p.onCalibrate}
          onClick={p.onCalibrate}
        />
        <IconButton
          icon="delete"
          label="Delete"
          title="ลบเส้นที่วัดทีละเส้น: เส้นที่คลิกเลือกไว้ ไม่งั้นเส้นล่าสุดบนภาพนี้ · กดซ้ำ = ถอยไปเส้นก่อนหน้า (Delete)"
          disabled={noImage || !p.onDelete}
          onClick={p.onDelete}
        />
        <IconButton
          icon="clear"
          label="Clear"
          title="ลบเส้นที่วัดทั้งหมด ทุกภาพ (รวมที่บันทึกไว้) · ถามยืนยันก่อน"
          disabled={stackOnly || !p.onClear}
          onClick={p.onClear}
        />
      </div>
      <div className="group">
        <ExportMenu disabled={stackOnly || !p.onExport} canVideo={p.canVideo} noVideoEncoder={p.noVideoEncoder} canSend={p.canSend} canPicture={p.canExportPicture} onExport={(value) => p.onExport?.(value)} />
      </div>
    </header>
  );
}
