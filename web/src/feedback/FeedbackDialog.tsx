// The feedback dialog. A text that names a patient open in any window of
// the program is never sent; long digit runs need the user's word that
// they are not a patient's.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorText } from '../app/errorText';
import { useWindowEscape } from '../dialogs/windowEscape';
import { feedbackMaxLength, platformNames, sendFeedback, useImproveStatus } from '../improve/improveClient';
import { isUpdatePromptOpen } from '../updater';
import type { ElsewhereAnswer } from './elsewhere';
import { feedbackDraft, feedbackKinds, keepDraft, resetDraft, type FeedbackKind } from './feedbackDraft';
import { checkPatientText, digitRuns, type FeedbackHit, type PatientRecord } from './patientCheck';

export const contactMaxLength = 100;
export const silentText = 'ยังไม่ส่ง: หน้าต่างอื่นของโปรแกรมไม่ตอบการตรวจข้อมูลคนไข้ ลองกดส่งอีกครั้ง';

export interface FeedbackDialogProps {
  patients(): PatientRecord[];
  elsewhere(text: string): Promise<ElsewhereAnswer>;
  onPrivacy(): void;
  onClose(): void;
}

export function hitWarning(hit: FeedbackHit, elsewhere: boolean): string {
  return `ข้อความนี้มี${hit.what}ของคนไข้ที่เปิดอยู่${elsewhere ? 'ในหน้าต่างอื่น' : ''}${hit.word ? ` (คำว่า “${hit.word}”)` : ''} ลบออกก่อนจึงจะส่งได้`;
}

export function FeedbackDialog({ patients, elsewhere, onPrivacy, onClose }: FeedbackDialogProps) {
  const status = useImproveStatus();
  const [kind, setKind] = useState<FeedbackKind>(feedbackDraft().kind);
  const [text, setText] = useState(feedbackDraft().text);
  const [contact, setContact] = useState(feedbackDraft().contact);
  const [confirmed, setConfirmed] = useState(false);
  const [otherHit, setOtherHit] = useState<FeedbackHit | null>(null);
  const [silent, setSilent] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sentRef, setSentRef] = useState<string | null>(null);
  const textField = useRef<HTMLTextAreaElement>(null);
  const closeSent = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (sentRef === null) keepDraft({ kind, text, contact });
  }, [kind, text, contact, sentRef]);

  const full = `${text}\n${contact}`;
  const localHit = text.trim() !== '' || contact.trim() !== '' ? checkPatientText(full, patients()) : null;
  const runs = digitRuns(text);
  const canSend = text.trim() !== '' && !localHit && (runs.length === 0 || confirmed) && !sending;
  const shownHit = localHit ?? otherHit;

  useWindowEscape(() => {
    if (isUpdatePromptOpen() || document.querySelector('.privacy-card')) return false;
    if (!sending) onClose();
    return true;
  });

  useEffect(() => {
    if (sentRef !== null) closeSent.current?.focus();
  }, [sentRef]);

  // After a failed send the text field (enabled again) takes the focus.
  useEffect(() => {
    if (!sending && error !== null) textField.current?.focus();
  }, [sending, error]);

  const send = async (e?: FormEvent) => {
    e?.preventDefault();
    if (!canSend || checkPatientText(full, patients())) return;
    setSending(true);
    setError(null);
    setSilent(false);
    try {
      const answer = await elsewhere(full);
      if (answer && 'hit' in answer) {
        setOtherHit(answer.hit);
        return;
      }
      if (answer && 'silent' in answer) {
        setSilent(true);
        return;
      }
      const reference = await sendFeedback(kind, text.trim(), contact.trim());
      resetDraft();
      setSentRef(typeof reference === 'string' ? reference : '');
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  };

  const platform = status?.platform ? platformNames[status.platform] : undefined;

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && !sending) onClose();
      }}
    >
      <form className="modal feedback" role="dialog" aria-label="ส่งความเห็น" onSubmit={send} onMouseDown={(e) => e.stopPropagation()}>
        <h2>ส่งความเห็นถึงผู้พัฒนา</h2>
        {sentRef !== null ? (
          <>
            <p className="feedback-sent">
              ส่งแล้ว ขอบคุณครับ
              {sentRef !== '' && (
                <>
                  {' · เลขอ้างอิง '}
                  <b className="selectable">{sentRef}</b>
                </>
              )}
            </p>
            <div className="modal-actions">
              <button ref={closeSent} type="button" onClick={onClose}>
                ปิด
              </button>
            </div>
          </>
        ) : (
          <>
            <div className="feedback-kinds" role="radiogroup" aria-label="เรื่อง">
              {feedbackKinds.map((k) => (
                <button
                  key={k.kind}
                  type="button"
                  role="radio"
                  aria-checked={kind === k.kind}
                  className={kind === k.kind ? 'on' : undefined}
                  onClick={() => setKind(k.kind)}
                >
                  {k.label}
                </button>
              ))}
            </div>
            <label className="modal-field">
              <span>ข้อความ</span>
              <textarea
                ref={textField}
                rows={7}
                autoFocus
                maxLength={feedbackMaxLength}
                disabled={sending}
                value={text}
                onChange={(e) => {
                  setText(e.target.value);
                  setConfirmed(false);
                  setOtherHit(null);
                  setSilent(false);
                }}
              />
            </label>
            <p className="feedback-warn">ห้ามใส่ข้อมูลคนไข้: ชื่อ HN วันเกิด เลขบัตร หรือผลตรวจที่รู้ว่าเป็นใคร</p>
            <label className="modal-field">
              <span>ติดต่อกลับ (ไม่ใส่ก็ได้)</span>
              <input
                maxLength={contactMaxLength}
                spellCheck={false}
                autoComplete="off"
                placeholder="อีเมล หรือ LINE ID ของคุณ"
                disabled={sending}
                value={contact}
                onChange={(e) => {
                  setContact(e.target.value);
                  setOtherHit(null);
                  setSilent(false);
                }}
              />
            </label>
            {shownHit ? (
              <p className="feedback-warn" role="alert">
                {hitWarning(shownHit, !localHit)}
              </p>
            ) : (
              runs.length > 0 && (
                <label className="feedback-warn feedback-runs">
                  <input type="checkbox" checked={confirmed} onChange={(e) => setConfirmed(e.target.checked)} />
                  {`เลข ${runs.join(', ')} ไม่ใช่ HN เลขบัตร หรือเบอร์โทรของคนไข้`}
                </label>
              )
            )}
            {silent && (
              <p className="feedback-warn" role="alert">
                {silentText}
              </p>
            )}
            {error !== null && (
              <p className="feedback-warn" role="alert">
                {`ส่งไม่ได้: ${error}`}
              </p>
            )}
            <p className="settings-note">
              {`ส่งเฉพาะที่เห็นในหน้านี้ กับเวอร์ชัน ${status?.version || 'ของโปรแกรม'}${platform ? ` และระบบ ${platform}` : ' และชนิดของเครื่อง'}`}
              {' ไม่ส่งภาพหรือชื่อเครื่อง · '}
              <button type="button" className="link" onClick={onPrivacy}>
                ประกาศความเป็นส่วนตัว
              </button>
            </p>
            <div className="modal-actions">
              <button type="button" disabled={sending} onClick={onClose}>
                ยกเลิก
              </button>
              <button type="submit" className="on" disabled={!canSend}>
                {sending ? 'กำลังส่ง…' : 'ส่ง'}
              </button>
            </div>
          </>
        )}
      </form>
    </div>
  );
}
