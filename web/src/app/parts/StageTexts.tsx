// What the stage shows over the grid: the start text, the reading progress,
// the drop zone and the busy overlays.
import type { ReadingProgress } from '../../files/fileIntake';
import { BusyOverlay } from '../../progress/BusyOverlay';
import { ProgressBar } from '../../progress/ProgressBar';

export interface StageTextsProps {
  startScreen: boolean;
  reading: ReadingProgress | null;
  hovering: boolean;
  mprLoad: { done: number; total: number } | null;
  videoProgress: { done: number; total: number } | null;
  onCancelMprLoad: () => void;
  onCancelVideo: () => void;
}

export function StageTexts(p: StageTextsProps) {
  const { reading } = p;
  return (
    <>
      {p.startScreen && !reading && (
        <div className="empty">
          ลากไฟล์ หรือโฟลเดอร์ DICOM (เช่น แผ่น CD) มาวางที่นี่
          <br />
          หรือกด “Folder” · หรือพิมพ์ HN ที่ช่องซ้ายบน เพื่อค้นใน PACS
        </div>
      )}
      {reading && (
        <div className="empty">
          {reading.unpacking !== undefined ? (
            `กำลังแตกไฟล์ ${reading.unpacking}…`
          ) : reading.total !== 0 ? (
            <ProgressBar label="กำลังอ่านไฟล์" done={reading.done} total={reading.total} large />
          ) : (
            'กำลังค้นหาไฟล์…'
          )}
        </div>
      )}
      {p.hovering && <div className="dropzone">ปล่อยเพื่อเปิด</div>}
      {p.mprLoad && <BusyOverlay label="กำลังโหลดภาพทั้ง series สำหรับ MPR" {...p.mprLoad} onCancel={p.onCancelMprLoad} />}
      {p.videoProgress && <BusyOverlay label="กำลังสร้างวิดีโอ" {...p.videoProgress} onCancel={p.onCancelVideo} />}
    </>
  );
}
