// The right side of the RECIST panel: non-target choice, new lesion, the
// response, the actions (copy, next follow-up, clear all) and the history.

import { setNewLesion, setNonTarget } from './edits';
import type { RecistSession } from './session';
import { nonTargetChoices } from './sheet';
import type { NonTarget } from './sheet';
import { dateText, nonTargetLabels, responseNames, sizeText } from './texts';

export interface RecistSideProps {
  session: RecistSession;
  armed: string | null;
  onCopy(): void;
  onFollowUp(): void;
  onClearAll(): void;
}

export function RecistSide({ session, armed, onCopy, onFollowUp, onClearAll }: RecistSideProps) {
  const { sheet, summary } = session;
  const { overall, target } = summary;
  const anyNow = sheet.lesions.some((l) => l.now);
  const anySite = sheet.lesions.some((l) => l.site.trim() !== '');
  const last = sheet.history[sheet.history.length - 1];
  return (
    <div className="recist-side">
      <label title="Non-target lesions (รวม node 10–15 mm และรอยโรคที่วัดไม่ได้)">
        Non-target{' '}
        <select value={sheet.nonTarget} onChange={(e) => session.apply(setNonTarget(e.target.value as NonTarget))}>
          <option value="">ไม่มี</option>
          {nonTargetChoices.map((c) => (
            <option key={c} value={c}>
              {nonTargetLabels[c as Exclude<NonTarget, ''>]}
            </option>
          ))}
        </select>
      </label>
      <label className={sheet.newLesion ? 'recist-new on' : 'recist-new'} title="มีรอยโรคใหม่ที่ชัดเจน = PD">
        <input type="checkbox" checked={sheet.newLesion} onChange={(e) => session.apply(setNewLesion(e.target.checked))} /> New lesion
      </label>
      <span
        className={`recist-response r-${overall ?? 'none'}`}
        title={overall ? `${responseNames[overall]}${target ? ` · target: ${target}` : ''}` : 'ใส่ค่าครั้งนี้ครบทุกรอยโรคเพื่อดูผล'}
      >
        {overall ?? (summary.baseSum !== undefined ? 'baseline' : '—')}
      </span>
      <div className="recist-actions">
        <button type="button" className="small" disabled={summary.baseSum === undefined} title="คัดลอกสรุปเป็นข้อความภาษาอังกฤษ ไว้วางในรายงาน" onClick={onCopy}>
          Copy
        </button>
        <button
          type="button"
          className={armed === 'follow-up' ? 'small armed' : 'small'}
          disabled={summary.nowSum === undefined}
          title="เริ่ม follow-up ครั้งต่อไป: เก็บผลรวมครั้งนี้ไว้หา nadir แล้วล้างแถว “ครั้งนี้” (baseline คงเดิม)"
          onClick={onFollowUp}
        >
          {armed === 'follow-up' ? 'ยืนยัน?' : 'Follow-up ใหม่'}
        </button>
        <button
          type="button"
          className={armed === 'clear-all' ? 'small armed' : 'small'}
          disabled={summary.baseSum === undefined && !anyNow && sheet.history.length === 0 && !anySite}
          title="ล้างทั้งหมดของคนไข้นี้ (รวมประวัติ nadir)"
          onClick={onClearAll}
        >
          {armed === 'clear-all' ? 'ล้างหมด?' : 'ล้าง'}
        </button>
      </div>
      {last && (
        <span className="sub" title={sheet.history.map((h) => `${h.date ? dateText(h.date) : '?'}: ${sizeText(h.sum)}`).join('\n')}>
          {`ครั้งก่อน ${dateText(last.date)} ${sizeText(last.sum)} · nadir ${summary.nadir !== undefined ? sizeText(summary.nadir) : '—'}`}
        </span>
      )}
    </div>
  );
}
