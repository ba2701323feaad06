// The settings tab "อัปเดต": the running version, the update state with its
// one action, and the switch for automatic checks.
import { usePrefs } from '../prefs/usePrefs';
import { setPrefs } from '../prefs/prefsStore';
import { appVersion } from '../improve/improveClient';
import { inShell } from '../shell/bridge';
import { checkForUpdate, installUpdate, retryUpdate, useUpdateState } from './index';
import { DownloadBar, programIcon, restartNote, WhatsNew } from './parts';
import { releaseDate } from './updateText';
import { isUpdateBusy, updateInfoOf, type UpdateState } from './updater';

function UpdateBox({ state }: { state: UpdateState }) {
  const info = updateInfoOf(state);
  if (!inShell && state.kind === 'idle') return <p className="settings-note">เช็กอัปเดตได้ในแอปที่ติดตั้งแล้ว</p>;
  if (info && (state.kind === 'found' || state.kind === 'error')) {
    return (
      <>
        <p>
          <b>{`มีเวอร์ชันใหม่ ${info.version}`}</b>
          {` (ตอนนี้ ${info.current})`}
          {info.date && ` · ${releaseDate(info.date)}`}
        </p>
        <WhatsNew notes={info.notes} />
        {state.kind === 'error' && (
          <p role="alert" className="update-error">
            {`อัปเดตไม่สำเร็จ: ${state.message}`}
          </p>
        )}
        <p className="settings-note">{restartNote}</p>
        <div className="update-row">
          <button type="button" className="on" onClick={() => void (state.kind === 'error' ? retryUpdate() : installUpdate())}>
            {state.kind === 'error' ? 'ลองอีกครั้ง' : 'อัปเดตเลย'}
          </button>
        </div>
      </>
    );
  }
  if (state.kind === 'downloading') {
    const finished = state.total !== null && state.done >= state.total;
    return (
      <>
        <p>{finished ? `ดาวน์โหลดเสร็จ กำลังติดตั้งเวอร์ชัน ${state.info.version}…` : `กำลังดาวน์โหลดเวอร์ชัน ${state.info.version}…`}</p>
        <DownloadBar state={state} />
      </>
    );
  }
  if (state.kind === 'installed') return <p>{`ติดตั้งเวอร์ชัน ${state.info.version} แล้ว กำลังเปิดโปรแกรมใหม่…`}</p>;
  return (
    <div className="update-row">
      <button type="button" disabled={isUpdateBusy(state)} onClick={() => void checkForUpdate()}>
        {state.kind === 'checking' ? 'กำลังเช็ก…' : 'เช็กอัปเดต'}
      </button>
      {state.kind === 'latest' && <span>เป็นเวอร์ชันล่าสุดแล้ว</span>}
      {state.kind === 'error' && <span className="settings-warn">{`เช็กอัปเดตไม่ได้: ${state.message}`}</span>}
    </div>
  );
}

function AutoUpdateCheckbox() {
  const { autoUpdate } = usePrefs();
  return (
    <label className="settings-check">
      <input type="checkbox" checked={autoUpdate} onChange={(e) => setPrefs({ autoUpdate: e.target.checked })} />
      เช็กอัปเดตเองทุกครั้งที่เปิดโปรแกรม (ติดตั้งเมื่อคุณกดเท่านั้น)
    </label>
  );
}

export function UpdateTab() {
  const state = useUpdateState();
  return (
    <section className="settings-body update-tab" aria-label="อัปเดต">
      <div className="update-head">
        <img src={programIcon} width={40} height={40} alt="" />
        <div>
          <b>{`Velumix ${appVersion}`}</b>
          <div className="settings-note">เวอร์ชันที่ใช้อยู่</div>
        </div>
      </div>
      <div className="update-box" aria-live="polite">
        <UpdateBox state={state} />
      </div>
      <AutoUpdateCheckbox />
      <p className="settings-note">
        เปิดโปรแกรมแล้วพบเวอร์ชันใหม่ จะมีหน้าต่างแจ้งพร้อมรายละเอียด (กด ไว้ทีหลัง ได้ จะแจ้งอีกครั้งเมื่อเปิดโปรแกรมครั้งหน้า) ·
        ระหว่างเปิดใช้งาน โปรแกรมเช็กทุก 6 ชั่วโมง ถ้ามีเวอร์ชันใหม่จะมีจุดสีฟ้าที่ปุ่ม Settings และแท็บนี้
      </p>
    </section>
  );
}
