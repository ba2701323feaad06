// The statistics notice on the start screen of the main window. It counts
// as shown after 3 s of uninterrupted, focused display.
import { useEffect, useState } from 'react';
import { isUpdatePromptOpen } from '../updater';
import { markTold, setImprove, useImproveStatus } from './improveClient';

export const cardTickMs = 500;
export const cardShownMs = 3_000;

/** Whether the card can be seen right now. */
function seen(): boolean {
  return document.visibilityState === 'visible' && document.hasFocus() && !isUpdatePromptOpen();
}

export function ImproveCard({ onPrivacy }: { onPrivacy(): void }) {
  const status = useImproveStatus();
  const shown = !!status && status.ask && !status.answered;
  const [answering, setAnswering] = useState(false);

  useEffect(() => {
    if (!shown) return;
    let visible = 0;
    const tick = setInterval(() => {
      visible = seen() ? visible + cardTickMs : 0;
      if (visible >= cardShownMs) {
        clearInterval(tick);
        markTold().catch(() => {});
      }
    }, cardTickMs);
    return () => clearInterval(tick);
  }, [shown]);

  if (!shown) return null;
  const answer = (on: boolean) => {
    setAnswering(true);
    setImprove(on)
      .catch(() => {})
      .finally(() => setAnswering(false));
  };
  return (
    <aside className="improve-card" aria-label="สถิติการใช้งาน">
      <h3>Velumix ส่งสถิติการใช้งานเพื่อพัฒนาโปรแกรม</h3>
      <p>
        เดือนละครั้ง เช่น ใช้เครื่องมือไหนกี่ครั้ง เปิดภาพเร็วแค่ไหน และตำแหน่งในโปรแกรมที่ขัดข้อง <b>ไม่มีภาพ ไม่มีข้อมูลคนไข้</b>
      </p>
      <p className="settings-note">
        ปิดได้ตรงนี้หรือเมื่อไรก็ได้ที่ Settings › ความเป็นส่วนตัว ปิดแล้วใช้โปรแกรมได้ครบเหมือนเดิม · ยังไม่ส่งอะไรใน 7 วันแรก ·{' '}
        <button type="button" className="link" onClick={onPrivacy}>
          อ่านรายละเอียด
        </button>
      </p>
      <div className="improve-answers">
        <button type="button" disabled={answering} onClick={() => answer(false)}>
          ปิดการส่ง
        </button>
        <button type="button" className="on" disabled={answering} onClick={() => answer(true)}>
          รับทราบ
        </button>
      </div>
    </aside>
  );
}
