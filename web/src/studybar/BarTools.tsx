// The study bar's tools: the layout buttons and picker, the sync and
// reference-line switches, the view menu and the collapse button.

import { Icon } from '../icons/Icon';
import { LayoutPicker } from '../grid/LayoutPicker';
import { layouts, type Layout } from '../grid/layouts';
import type { ViewFlags } from '../app/seams';
import { IconButton } from '../toolbar/IconButton';
import { ViewMenu } from '../toolbar/ViewMenu';

export interface BarToolsProps {
  collapsed: boolean;
  onToggle(): void;
  layout: Layout;
  onLayout(layout: Layout): void;
  syncSlice: boolean;
  onSyncSlice(on: boolean): void;
  syncVoi: boolean;
  onSyncVoi(on: boolean): void;
  /** A paired window exists. */
  linked: boolean;
  refLines: boolean;
  onRefLines(on: boolean): void;
  view: ViewFlags;
  namesHidden: boolean;
  hasImage: boolean;
  tags: boolean;
  /** The view menu's actions; without them the menu is not offered. */
  onView?: (key: string) => void;
}

function Switch(p: { icon: string; label: string; title: string; on: boolean; disabled: boolean; onChange(on: boolean): void }) {
  return (
    <IconButton
      icon={p.icon}
      label={p.label}
      className={`small with-icon${p.on ? ' on' : ''}`}
      aria-pressed={p.on}
      disabled={p.disabled}
      title={p.title}
      onClick={() => p.onChange(!p.on)}
    />
  );
}

export function BarTools(p: BarToolsProps) {
  const several = p.layout.rows * p.layout.cols >= 2;
  return (
    <div className="bar-tools">
      <div className="layouts" role="radiogroup" aria-label="แบ่งจอ">
        {layouts.map((layout) => (
          <button
            key={layout.key}
            type="button"
            role="radio"
            aria-checked={layout.key === p.layout.key}
            className={`icon-only${layout.key === p.layout.key ? ' on' : ''}`}
            aria-label={layout.label}
            title={layout.title}
            onClick={() => p.onLayout(layout)}
          >
            <Icon name={layout.icon} />
          </button>
        ))}
        <LayoutPicker layout={p.layout} onLayout={p.onLayout} />
      </div>
      <div className="syncs">
        <Switch
          icon="sync-scroll"
          label="Sync view"
          title="เลื่อนภาพ/ซูม/pan ไปพร้อมกันทุกช่อง และทั้งสองหน้าต่าง · ถ้าเป็นการตรวจคนละครั้ง ให้เลื่อนทุกช่องไปที่ตำแหน่งเดียวกันก่อน แล้วค่อยกด"
          on={p.syncSlice}
          disabled={!several && !p.linked}
          onChange={p.onSyncSlice}
        />
        <Switch
          icon="sync-wl"
          label="Sync W/L"
          title="ปรับ W/L ไปพร้อมกันทุกช่อง และทั้งสองหน้าต่าง"
          on={p.syncVoi}
          disabled={!several && !p.linked}
          onChange={p.onSyncVoi}
        />
      </div>
      <div className="lines">
        <Switch
          icon="ref-lines"
          label="Show lines"
          title="เส้นบอกตำแหน่ง: ทุกช่องแสดงว่าภาพในช่องอื่นตัดอยู่ตรงไหน เช่น บน axial เห็นตำแหน่ง sagittal/coronal และบน sagittal เห็นตำแหน่ง axial (เส้นเขียว = ช่องที่เลือกอยู่, ฟ้า = ช่องอื่น)"
          on={p.refLines}
          disabled={!several}
          onChange={p.onRefLines}
        />
      </div>
      <div className="bar-end">
        {p.onView && (
          <ViewMenu
            view={p.view}
            namesHidden={p.namesHidden}
            refLines={p.refLines}
            canLines={several}
            hasImage={p.hasImage}
            tags={p.tags}
            onAction={p.onView}
            align={p.collapsed ? 'end' : 'start'}
          />
        )}
        <button
          type="button"
          className="small collapse"
          title={p.collapsed ? 'ขยายแถบ: การตรวจและ series (S)' : 'ย่อแถบเหลือบรรทัดเดียว ให้ภาพสูงขึ้น (S)'}
          onClick={p.onToggle}
        >
          {p.collapsed ? '▼ ขยาย' : '▲ ย่อ'}
        </button>
      </div>
    </div>
  );
}
