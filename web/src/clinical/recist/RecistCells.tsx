// The lesion columns of the RECIST grid: the head of each lesion (site, node
// toggle, clear) and its two size cells (typed or taken with "⊕").

import { useRef, useState } from 'react';
import type { KeyboardEvent } from 'react';
import { columnName, setSite } from './edits';
import type { RecistSession } from './session';
import type { RecistLesion, SlotColumn } from './sheet';
import { dateText, percentText, sizeText } from './texts';

export const isUnused = (l: RecistLesion) => !l.base && !l.now && l.site.trim() === '';

const leaveOnEnterOrEscape = (e: KeyboardEvent<HTMLInputElement>) => {
  if (e.key === 'Enter' || e.key === 'Escape') {
    e.stopPropagation();
    e.currentTarget.blur();
  }
};

export function LesionHead({ session, index, armed, onClear }: { session: RecistSession; index: number; armed: boolean; onClear(): void }) {
  const lesion = session.sheet.lesions[index];
  const k = index + 1;
  const unused = isUnused(lesion);
  return (
    <div className={unused ? 'recist-head unused' : 'recist-head'}>
      <span className="recist-t">{`T${k}`}</span>
      <input
        className="recist-site"
        list="recist-sites"
        placeholder="อวัยวะ"
        aria-label={`T${k} อวัยวะ`}
        value={lesion.site}
        onChange={(e) => session.apply(setSite(index, e.target.value))}
        onKeyDown={leaveOnEnterOrEscape}
      />
      <button
        type="button"
        className={lesion.node ? 'small recist-node on' : 'small recist-node'}
        aria-pressed={lesion.node}
        title="Lymph node: ใช้ short axis (target ต้อง ≥ 15 mm · CR เมื่อ < 10 mm) · Auto size ให้ค่าแกนสั้นเอง"
        onClick={() => session.toggleNode(index)}
      >
        LN
      </button>
      <button
        type="button"
        className={armed ? 'icon-only recist-x armed' : 'icon-only recist-x'}
        title={armed ? 'กดอีกครั้งเพื่อล้าง' : `ล้าง T${k}`}
        aria-label={`ล้าง T${k}`}
        disabled={unused}
        onClick={onClear}
      >
        {armed ? '?' : '✕'}
      </button>
    </div>
  );
}

function fieldTitle(lesion: RecistLesion, column: SlotColumn): string {
  const value = lesion[column];
  if (!value) return 'พิมพ์ขนาด (mm) หรือกด ⊕ เพื่อใช้เส้นที่วัดบนภาพ';
  let title = sizeText(value.mm);
  const base = lesion.base;
  if (column === 'now' && base && !value.note && base.mm > 0) title += ` · ${percentText(((value.mm - base.mm) / base.mm) * 100)} จาก baseline`;
  if (value.date) title += ` · การตรวจ ${dateText(value.date)}`;
  else if (!value.uid && !value.note) title += ' · พิมพ์เอง';
  if (value.note === 'small') title += ' · เล็กเกินวัด';
  if (value.note === 'gone') title += ' · หายไป';
  return title;
}

export function SizeCell({ session, index, column }: { session: RecistSession; index: number; column: SlotColumn }) {
  const [pending, setPending] = useState<string | null>(null);
  const dropped = useRef(false);
  const lesion = session.sheet.lesions[index];
  const value = lesion[column];
  const name = `T${index + 1} ${columnName(column)}`;
  const leave = () => {
    if (pending !== null && !dropped.current) session.type(index, column, pending);
    dropped.current = false;
    setPending(null);
  };
  return (
    <div className={value?.uid ? 'recist-cell linked' : 'recist-cell'}>
      <input
        inputMode="decimal"
        placeholder="mm"
        aria-label={`${name} (mm)`}
        title={fieldTitle(lesion, column)}
        value={pending ?? (value ? value.mm.toFixed(1) : '')}
        onChange={(e) => setPending(e.target.value)}
        onBlur={leave}
        onKeyDown={(e) => {
          if (e.key === 'Escape') dropped.current = true;
          leaveOnEnterOrEscape(e);
        }}
      />
      <button
        type="button"
        className="icon-only recist-take"
        title={`ใช้เส้นที่วัดบนภาพ: เส้นที่คลิกเลือกไว้ หรือเส้นล่าสุด (Length / Auto size)${lesion.node ? ' · node ใช้แกนสั้น' : ''}`}
        aria-label={`${name}: ใช้เส้นที่วัด`}
        onClick={() => session.take(index, column)}
      >
        ⊕
      </button>
      {column === 'now' && (
        <select
          className="recist-note"
          title="รอยโรคเล็กเกินวัด (นับ 5 mm) หรือหายไป (0 mm)"
          aria-label={`T${index + 1} สถานะ`}
          value={value?.note ?? ''}
          onChange={(e) => session.setNote(index, e.target.value as '' | 'small' | 'gone')}
        >
          <option value="">วัดได้</option>
          <option value="small">เล็กเกินวัด (5 mm)</option>
          <option value="gone">หายไป (0 mm)</option>
        </select>
      )}
    </div>
  );
}
