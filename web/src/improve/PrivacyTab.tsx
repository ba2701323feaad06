// The privacy tab: the statistics switch, what is collected, a preview of
// what would be sent, deletion of what was sent (two presses), and the ways
// to feedback and the privacy notice.
import { useState } from 'react';
import { errorText } from '../app/errorText';
import { formatDicomDate } from '../dicom/dicomText';
import { forgetImprove, previewImprove, setImprove, useImproveStatus, type ImproveStatus, type UsageReport } from './improveClient';

export const collectedNote =
  'จำนวนครั้งที่เปิดโปรแกรม ใช้เครื่องมือและความสามารถต่าง ๆ · จำนวนวันที่ใช้ · วิธีเปิด ชนิด (เช่น CT) และขนาดของการตรวจ (เป็นช่วง) · ' +
  'เวลาค้น PACS และเวลาจนเห็นภาพแรก (เป็นช่วง) · สิ่งที่ทำไม่สำเร็จ ข้อผิดพลาดในโปรแกรม (ชนิดและตำแหน่ง) และการปิดไม่ปกติ · ' +
  'จำนวนจอ ระบบปฏิบัติการ RAM (เป็นช่วง) เวอร์ชันและชนิดของเครื่อง · ไม่ส่งภาพ ข้อมูลคนไข้ ชื่อโรงพยาบาล ที่อยู่ PACS ชื่อไฟล์ ชื่อ series หรือค่าที่วัด';

export const deletedText = 'ปิดการส่ง และลบข้อมูลที่เคยส่งแล้ว';
export const deletionRefusedText = 'ปิดการส่งแล้ว แต่ server ไม่รับคำขอลบข้อมูลที่เคยส่ง: ข้อมูลที่ส่งไปแล้วยังไม่ถูกลบ';

const isPending = (s: ImproveStatus) => s.ask && !s.answered && !s.on;

/** The line under the switch that says what the statistics are doing. */
export function stateNote(s: ImproveStatus): string {
  let text: string;
  if (s.on) {
    const since = s.day ? `ตั้งแต่ ${formatDicomDate(s.day.replace(/-/g, ''))}` : '';
    const sent = s.sent ? `ส่งล่าสุด: เดือน ${s.sent.split('-').reverse().join('/')}` : 'ยังไม่เคยส่ง';
    text = `${s.chosen ? 'เปิดไว้' : 'เปิดไว้เป็นค่าเริ่มต้น'}${since} · ${sent}`;
  } else if (isPending(s)) {
    text = 'เปิดไว้เป็นค่าเริ่มต้น · ยังไม่เริ่มนับ: จะเริ่มหลังแสดงประกาศที่หน้าเริ่มต้น';
  } else {
    text = 'ตอนนี้ไม่เก็บและไม่ส่งสถิติ';
  }
  return s.deleting ? `${text} · รอลบข้อมูลบน server เมื่อต่ออินเทอร์เน็ตได้` : text;
}

export function PrivacyTab({ onFeedback, onPrivacy }: { onFeedback(): void; onPrivacy(): void }) {
  const status = useImproveStatus();
  const [busy, setBusy] = useState(false);
  const [preview, setPreview] = useState<UsageReport[] | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [message, setMessage] = useState('');

  if (!status) return <p className="settings-note">กำลังอ่านการตั้งค่า…</p>;
  const pending = isPending(status);

  const run = (action: () => Promise<void>) => {
    setBusy(true);
    setMessage('');
    action()
      .catch((e) => setMessage(errorText(e)))
      .finally(() => setBusy(false));
  };

  return (
    <div className="settings-body" aria-label="ความเป็นส่วนตัว">
      <label className="settings-check">
        <input
          type="checkbox"
          checked={status.on || pending}
          disabled={busy}
          onChange={(e) => {
            const on = e.target.checked;
            setPreview(null);
            setConfirming(false);
            run(async () => void (await setImprove(on)));
          }}
        />
        ส่งสถิติการใช้งานเดือนละครั้ง เพื่อพัฒนาโปรแกรม (เปิดไว้เป็นค่าเริ่มต้น ปิดได้ทุกเมื่อ)
      </label>
      <p className="settings-note">{collectedNote}</p>
      <p className="settings-note privacy-state">{stateNote(status)}</p>
      <div className="update-row">
        <button
          type="button"
          disabled={busy || !status.on}
          aria-expanded={preview !== null}
          onClick={() => {
            if (preview) setPreview(null);
            else run(async () => setPreview(await previewImprove()));
          }}
        >
          {preview ? 'ซ่อนข้อมูล' : 'ดูข้อมูลที่จะส่ง'}
        </button>
        <button
          type="button"
          className={confirming ? 'danger' : undefined}
          disabled={busy || !(status.on || status.deletable)}
          onClick={() => {
            if (!confirming) {
              setConfirming(true);
              return;
            }
            setConfirming(false);
            setPreview(null);
            run(async () => {
              const answered = await forgetImprove();
              if (answered.refused) setMessage(deletionRefusedText);
              else if (!answered.deleting) setMessage(deletedText);
            });
          }}
        >
          {confirming ? 'ยืนยัน: ปิดและลบข้อมูลที่เคยส่ง' : 'ปิดและลบข้อมูลที่เคยส่ง'}
        </button>
      </div>
      {preview && (
        <pre className="notices selectable improve-preview">
          {preview.length === 0 ? 'ยังไม่มีข้อมูลที่จะส่ง' : preview.map((r) => JSON.stringify(r, null, 1)).join('\n')}
        </pre>
      )}
      {message !== '' && <p className="settings-note privacy-message">{message}</p>}
      <div className="update-row">
        <button type="button" onClick={onFeedback}>
          ส่งความเห็นถึงผู้พัฒนา…
        </button>
        <button type="button" className="link" onClick={onPrivacy}>
          ประกาศความเป็นส่วนตัว
        </button>
      </div>
    </div>
  );
}
