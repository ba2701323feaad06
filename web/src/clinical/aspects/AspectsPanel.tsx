// The ASPECTS panel over the stage: the physician chooses the hemisphere and
// clicks every region that shows hypoattenuation; the score is 10 less the
// marked regions. The program detects nothing itself. The panel holds its
// choices only while it is open.

import { useState } from 'react';
import type { MouseEvent } from 'react';
import { useEscapeCloses } from '../../display/useEscapeCloses';
import { aspectsSvg } from './aspectsSvg';
import { aspectsRegions, aspectsScore, markedRegionsText } from './regions';
import type { AspectsRegion, AspectsSide } from './regions';
import './aspects.css';

export interface AspectsPanelProps {
  onClose(): void;
  onStrokeWindow(): void;
  onSummary(side: AspectsSide, marked: ReadonlySet<AspectsRegion>): Promise<unknown>;
}

const sides: { side: AspectsSide; label: string }[] = [
  { side: 'R', label: 'ซีกขวาของผู้ป่วย (R)' },
  { side: 'L', label: 'ซีกซ้ายของผู้ป่วย (L)' },
];

const isRegion = (v: string | undefined): v is AspectsRegion => (aspectsRegions as readonly string[]).includes(v ?? '');

function markedText(side: AspectsSide | null, marked: ReadonlySet<AspectsRegion>): string {
  if (!side) return 'ASPECTS ประเมินซีกที่สงสัยว่าขาดเลือด (MCA) ทีละซีก';
  if (marked.size === 0) return 'ยังไม่ได้เลือก: คลิกบริเวณที่เห็น hypoattenuation ให้เป็นสีแดง';
  return `หัก ${marked.size} บริเวณ: ${markedRegionsText(marked)}`;
}

export default function AspectsPanel({ onClose, onStrokeWindow, onSummary }: AspectsPanelProps) {
  const [side, setSide] = useState<AspectsSide | null>(null);
  const [marked, setMarked] = useState<ReadonlySet<AspectsRegion>>(new Set());
  const [busy, setBusy] = useState(false);

  useEscapeCloses(onClose);

  const toggle = (e: MouseEvent<HTMLDivElement>) => {
    const region = (e.target as Element).closest?.('[data-region]')?.getAttribute('data-region') ?? undefined;
    if (!side || !isRegion(region)) return;
    setMarked((old) => {
      const next = new Set(old);
      if (!next.delete(region)) next.add(region);
      return next;
    });
  };

  const summary = () => {
    if (!side) return;
    setBusy(true);
    onSummary(side, marked).finally(() => setBusy(false));
  };

  return (
    <section className="tags-panel aspects-panel" aria-label="ASPECTS">
      <div className="tags-head">
        <span>
          <b>ASPECTS</b> · CT สมองไม่ฉีดสี (MCA)
        </span>
        <button type="button" title="ปิด (Esc)" aria-label="ปิด" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="aspects-side" role="radiogroup" aria-label="ซีกที่ประเมิน">
        {sides.map((s) => (
          <button
            key={s.side}
            type="button"
            role="radio"
            aria-checked={side === s.side}
            className={side === s.side ? 'small on' : 'small'}
            onClick={() => setSide(s.side)}
          >
            {s.label}
          </button>
        ))}
      </div>
      <div
        className={side ? 'aspects-diagram' : 'aspects-diagram unset'}
        onClick={toggle}
        dangerouslySetInnerHTML={{ __html: aspectsSvg(side ?? 'R', marked) }}
      />
      <div className="aspects-score">
        {side ? (
          <>
            ASPECTS = {aspectsScore(marked)} <span className="sub">/ 10</span>
          </>
        ) : (
          <span className="sub">เลือกซีกที่จะประเมินก่อน</span>
        )}
      </div>
      <div className="sub aspects-marked">{markedText(side, marked)}</div>
      <div className="aspects-actions">
        <button type="button" title="W 40 / L 40 ช่วยให้เห็นเนื้อสมองที่จางลงชัดขึ้น" onClick={onStrokeWindow}>
          W/L Stroke
        </button>
        <button type="button" disabled={marked.size === 0} onClick={() => setMarked(new Set())}>
          ล้าง
        </button>
        <button
          type="button"
          className="on"
          disabled={busy || !side}
          title="ภาพใหม่: ภาพในช่องที่เลือก + คะแนน + แผนภาพ + ข้อความว่าโปรแกรมสร้าง · อยู่ในการตรวจนี้ ส่ง PACS หรือ Export ได้"
          onClick={summary}
        >
          {busy ? 'กำลังสร้าง…' : 'สร้างภาพสรุป'}
        </button>
      </div>
      <p className="settings-note">
        หัก 1 คะแนนต่อบริเวณที่เห็น hypoattenuation (เนื้อสมองจางลง หรือแยก grey–white ไม่ได้) · บวมอย่างเดียวโดยไม่จางไม่หัก · ดูทั้งระดับ basal
        ganglia และเหนือขึ้นไป ·<b> โปรแกรมไม่ได้ตรวจหาเอง แพทย์เป็นผู้ประเมิน</b>
      </p>
    </section>
  );
}
