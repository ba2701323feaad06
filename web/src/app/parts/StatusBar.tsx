// The bottom strip of the window: the study bar switch, background
// progress, the pair mark, the patient alerts and the one message on the
// left; update, RECIST, settings, feedback, windows, tags and the standing
// disclaimer on the right.
import { Icon } from '../../icons/Icon';
import { isMac, shortcutLabel } from '../../shell/platform';
import type { BackgroundProgress } from '../state/appState';
import { ProgressBar } from '../../progress/ProgressBar';

export const disclaimer = 'สำหรับดูประกอบเท่านั้น ไม่ใช้เป็น primary diagnosis';

export interface StatusBarProps {
  startScreen: boolean;
  sidebarOpen: boolean;
  backgroundProgress: BackgroundProgress | null;
  pairNumber: number;
  partnerMismatch: boolean;
  patientCount: number;
  statusText: string;
  /** The version of an update the updater found, if any. */
  updateVersion?: string;
  recistPatient: string;
  recistShown: boolean;
  recistBadge: string | null;
  inShell: boolean;
  hasImage: boolean;
  onToggleSidebar: () => void;
  onOpenSettings: (tab: string) => void;
  onToggleRecist: () => void;
  onFeedback: () => void;
  onNewWindow: () => void;
  onSecondWindow: () => void;
  onToggleTags: () => void;
}

export function StatusBar(p: StatusBarProps) {
  const update = p.updateVersion;
  return (
    <footer className="statusbar">
      <div className="status-left">
        {!p.startScreen && (
          <button
            type="button"
            className={p.sidebarOpen ? 'small icon-only on' : 'small icon-only'}
            aria-label="Sidebar"
            aria-pressed={p.sidebarOpen}
            title={p.sidebarOpen ? 'ย่อแถบบน ให้ภาพสูงขึ้น (S)' : 'ขยายแถบบน: การตรวจและ series (S)'}
            onClick={p.onToggleSidebar}
          >
            <Icon name="sidebar" />
          </button>
        )}
        {p.backgroundProgress && (
          <ProgressBar
            label="กำลังโหลดจาก PACS"
            done={p.backgroundProgress.done}
            total={p.backgroundProgress.total}
            failed={p.backgroundProgress.failed}
            title="ดาวน์โหลดภาพจาก PACS เบื้องหลัง · ภาพที่กำลังดูอยู่โหลดก่อนเสมอ"
          />
        )}
        {p.pairNumber >= 1 && (
          <span
            className="pair-mark"
            title="หน้าต่างนี้เปิดคนไข้แยกจากหน้าต่างอื่นของโปรแกรม: ค้น HN เปิด หรือปิดที่นี่ ไม่มีผลกับหน้าต่างอื่น"
          >
            {`คนไข้อีกคน · ${p.pairNumber + 1}`}
          </span>
        )}
        {p.partnerMismatch && (
          <span className="message other-patient" role="alert">
            ⚠ อีกหน้าต่างเปิดคนไข้คนละคนกับหน้าต่างนี้ · กด Close All แล้วเปิดใหม่
          </span>
        )}
        {p.patientCount > 1 && (
          <span className="message other-patient" role="alert" title="ปิดการตรวจที่ไม่ต้องการด้วย ✕ ที่หัวการตรวจในแถบบน">
            {`⚠ เปิดภาพของคนไข้ ${p.patientCount} คนอยู่ในหน้าต่างนี้`}
          </span>
        )}
        {p.statusText !== '' && (
          <span className="message" title={p.statusText}>
            {p.statusText}
          </span>
        )}
      </div>
      <div className="status-right">
        {update && (
          <button
            type="button"
            className="small with-icon update-btn"
            title="มีเวอร์ชันใหม่ของโปรแกรม: กดเพื่อดูรายละเอียดและอัปเดต"
            onClick={() => p.onOpenSettings('update')}
          >
            <Icon name="export" />
            <span>{`อัปเดต ${update}`}</span>
          </button>
        )}
        {p.recistPatient !== '' && (
          <button
            type="button"
            className={p.recistShown ? 'small recist-btn on' : 'small recist-btn'}
            aria-pressed={p.recistShown}
            title="RECIST 1.1: แถบคิดผลรวมขนาดรอยโรค 5 ตัว (baseline / ครั้งนี้) และ response · วัดด้วย Length หรือ Auto size แล้วกด ⊕ · เก็บไว้ต่อคนไข้ในเครื่องนี้"
            onClick={p.onToggleRecist}
          >
            {p.recistBadge ? `RECIST · ${p.recistBadge}` : 'RECIST'}
          </button>
        )}
        <button
          type="button"
          className={update ? 'small with-icon has-badge' : 'small with-icon'}
          title={`ตั้งค่าเมาส์ ปุ่มลัด และข้อมูลโปรแกรม (${shortcutLabel(',')})${update ? ` · มีเวอร์ชันใหม่ ${update}: กดเพื่อดูที่แท็บ อัปเดต` : ''}`}
          onClick={() => p.onOpenSettings(update ? 'update' : 'mouse')}
        >
          <Icon name="settings" />
          <span>Settings</span>
          {update && <span className="badge-dot" />}
        </button>
        <button
          type="button"
          className="small with-icon"
          title="แจ้งปัญหาหรือสิ่งที่อยากให้มี ถึงผู้พัฒนา (ไม่ส่งภาพหรือข้อมูลคนไข้)"
          onClick={p.onFeedback}
        >
          <Icon name="feedback" />
          <span>ส่งความเห็น</span>
        </button>
        {p.inShell && (
          <>
            <button
              type="button"
              className="small with-icon"
              title={`เปิดหน้าต่างใหม่สำหรับคนไข้อีกคน (${shortcutLabel('N')}) · หน้าต่างนี้ยังเปิดคนไข้ที่อ่านค้างไว้เหมือนเดิม`}
              onClick={p.onNewWindow}
            >
              <Icon name="window-new" />
              <span>New Window</span>
            </button>
            <button
              type="button"
              className="small with-icon"
              title={`เปิดหน้าต่างที่ 2 ของคนไข้คนนี้ เช่น บนจอเสริม (${isMac ? '⇧⌘N' : 'Ctrl+Shift+N'}) · สองหน้าต่างเป็นคนไข้เดียวกันเสมอ: ค้น HN เปิด หรือปิดที่หน้าต่างไหน อีกหน้าต่างทำตาม`}
              onClick={p.onSecondWindow}
            >
              <Icon name="window-2" />
              <span>2nd Window</span>
            </button>
          </>
        )}
        <button type="button" className="small with-icon" disabled={!p.hasImage} onClick={p.onToggleTags}>
          <Icon name="tags" />
          <span>DICOM tags</span>
        </button>
        <span className="disclaimer">{disclaimer}</span>
      </div>
    </footer>
  );
}
