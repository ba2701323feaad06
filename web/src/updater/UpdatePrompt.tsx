// The start prompt: a newer version found shortly after the program
// started. While it is open the page is inert and every key is its own.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { DownloadBar, programIcon, restartNote, WhatsNew } from './parts';
import { downloadPercent, releaseDate } from './updateText';
import { isUpdateBusy, updateInfoOf, type UpdateInfo, type UpdateState } from './updater';

export interface UpdatePromptProps {
  state: UpdateState;
  onInstall(): void;
  onRetry(): void;
  onClose(): void;
}

function stateLine(state: UpdateState) {
  switch (state.kind) {
    case 'found':
      return (
        <>
          {restartNote}
          <br />
          กด ไว้ทีหลัง: แจ้งอีกครั้งเมื่อเปิดโปรแกรมครั้งหน้า · อัปเดตเองได้ตลอดที่ Settings › อัปเดต
        </>
      );
    case 'checking':
      return 'กำลังเช็กอัปเดต…';
    case 'downloading': {
      const percent = downloadPercent(state.done, state.total);
      if (percent === 100) return 'ดาวน์โหลดเสร็จ กำลังติดตั้ง… โปรแกรมจะปิดแล้วเปิดใหม่เอง';
      return `กำลังดาวน์โหลดเวอร์ชัน ${state.info.version}…${percent !== null ? ` ${percent}%` : ''}`;
    }
    case 'installed':
      return `ติดตั้งเวอร์ชัน ${state.info.version} แล้ว กำลังเปิดโปรแกรมใหม่…`;
    case 'error':
      return <span role="alert" className="update-error">{`อัปเดตไม่สำเร็จ: ${state.message}`}</span>;
    default:
      return 'เป็นเวอร์ชันล่าสุดแล้ว';
  }
}

export function UpdatePrompt({ state, onInstall, onRetry, onClose }: UpdatePromptProps) {
  const [known, setKnown] = useState<UpdateInfo | null>(updateInfoOf(state));
  const info = updateInfoOf(state) ?? known;
  useEffect(() => {
    const now = updateInfoOf(state);
    if (now) setKnown(now);
  }, [state]);

  const dialog = useRef<HTMLDivElement>(null);
  const primary = useRef<HTMLButtonElement>(null);
  const busy = isUpdateBusy(state);
  const primaryAction = state.kind === 'found' ? onInstall : state.kind === 'error' ? onRetry : onClose;
  const primaryText = state.kind === 'found' ? 'อัปเดตเลย' : state.kind === 'error' ? 'ลองอีกครั้ง' : 'ปิด';
  const showLater = state.kind !== 'idle' && state.kind !== 'latest';

  useEffect(() => primary.current?.focus(), [state.kind]);

  // The page below is inert while the prompt is open.
  useEffect(() => {
    const root = document.getElementById('root');
    if (!root) return;
    root.inert = true;
    return () => {
      root.inert = false;
    };
  }, []);

  // Every key is caught before the page sees it.
  const latest = useRef({ busy, primaryAction, onClose });
  latest.current = { busy, primaryAction, onClose };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      e.stopPropagation();
      e.stopImmediatePropagation();
      if (e.type !== 'keydown') return;
      const { busy: nowBusy, primaryAction: act, onClose: close } = latest.current;
      const buttons = [...(dialog.current?.querySelectorAll<HTMLButtonElement>('button:not(:disabled)') ?? [])];
      const onButton = buttons.includes(document.activeElement as HTMLButtonElement);
      if (e.key === 'Escape') {
        e.preventDefault();
        if (!nowBusy) close();
      } else if (e.key === 'Enter') {
        if (onButton) return;
        e.preventDefault();
        if (!nowBusy) act();
      } else if (e.key === 'Tab') {
        e.preventDefault();
        if (buttons.length === 0) return;
        const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
        const next = e.shiftKey ? (at <= 0 ? buttons.length - 1 : at - 1) : (at + 1) % buttons.length;
        buttons[next].focus();
      } else {
        e.preventDefault();
      }
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('keyup', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('keyup', onKey, true);
    };
  }, []);

  return createPortal(
    <div
      className="update-prompt-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) e.preventDefault();
      }}
    >
      <div
        ref={dialog}
        className="update-prompt"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="update-prompt-title"
        aria-describedby="update-prompt-versions"
      >
        <div className="update-prompt-head">
          <img src={programIcon} width={44} height={44} alt="" />
          <div>
            <h2 id="update-prompt-title">มี Velumix เวอร์ชันใหม่</h2>
            <div className="settings-note">แนะนำให้อัปเดตเป็นเวอร์ชันล่าสุด</div>
          </div>
        </div>
        <dl id="update-prompt-versions" className="update-versions">
          {info && (
            <>
              <dt>เวอร์ชันใหม่</dt>
              <dd className="update-version">{info.version}</dd>
              <dt>ที่ใช้อยู่</dt>
              <dd>{info.current}</dd>
              {info.date && (
                <>
                  <dt>วันที่ออก</dt>
                  <dd>{releaseDate(info.date)}</dd>
                </>
              )}
            </>
          )}
        </dl>
        {info && <WhatsNew notes={info.notes} />}
        <div className="update-state" aria-live="polite">
          {stateLine(state)}
          {state.kind === 'downloading' && (
            <>
              <DownloadBar state={state} />
              <div className="settings-note">อย่าเพิ่งปิดโปรแกรม</div>
            </>
          )}
        </div>
        {!busy && (
          <div className="modal-actions">
            {showLater && (
              <button type="button" onClick={onClose}>
                ไว้ทีหลัง
              </button>
            )}
            <button ref={primary} type="button" className="on" onClick={primaryAction}>
              {primaryText}
            </button>
          </div>
        )}
      </div>
    </div>,
    document.body,
  );
}
