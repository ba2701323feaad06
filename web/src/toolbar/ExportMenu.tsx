import { useCallback, useRef, useState } from 'react';
import { Icon } from '../icons/Icon';
import { isMac } from '../shell/platform';
import { noVideoMessage } from '../video/support';
import { IconButton } from './IconButton';
import { Popup } from '../contextMenu/Popup';

export interface ExportMenuProps {
  disabled: boolean;
  canVideo: boolean;
  noVideoEncoder: boolean;
  canSend: boolean;
  /** The picture and file entries have their feature (else only the send entry may act). */
  canPicture?: boolean;
  onExport: (value: string) => void;
}

type Entry =
  | { item: string; icon: string; value: string; disabled?: boolean; title?: string }
  | { separator: true }
  | { note: string; className?: string };

export function exportEntries(
  { canVideo, noVideoEncoder, canSend, canPicture = true }: Omit<ExportMenuProps, 'disabled' | 'onExport'>,
  mac = isMac,
): Entry[] {
  const entries: Entry[] = [
    { item: 'Copy: ภาพที่เห็น ไปวางในโปรแกรมอื่น', icon: 'open-files', value: 'copy' },
    { separator: true },
    { item: 'PNG: ภาพที่เห็น', icon: 'export', value: 'png' },
    { item: 'PNG: พร้อมเส้นที่วัด', icon: 'length', value: 'png-measurements' },
    { item: 'JPEG: พร้อมเส้นที่วัด', icon: 'length', value: 'jpeg' },
    { item: 'BMP: พร้อมเส้นที่วัด', icon: 'length', value: 'bmp' },
    { item: 'MP4: ทั้ง series (วิดีโอ)', icon: 'play', value: 'mp4', disabled: !canVideo },
    ...(noVideoEncoder && !mac
      ? [
          {
            note: noVideoMessage(),
            className: 'menu-note no-video',
          },
        ]
      : []),
    { note: 'ไม่มีชื่อ/HN บนไฟล์ · ข้อความที่ฝังอยู่ในภาพเอง (เช่น ultrasound) ยังอยู่' },
    { separator: true },
    { item: 'DICOM: ไฟล์ของภาพนี้', icon: 'tags', value: 'dicom' },
    { item: 'DICOM: ทั้ง series ลงโฟลเดอร์', icon: 'open-folder', value: 'dicom-series' },
    { note: 'ไฟล์ DICOM มีชื่อ/HN ผู้ป่วยอยู่ข้างใน' },
    { separator: true },
    {
      item: 'ส่งทั้ง series ไป DICOM PACS',
      icon: 'pacs',
      value: 'send-series',
      disabled: !canSend,
      title: canSend ? 'ส่งภาพทั้ง series นี้ไปที่ DICOM PACS ที่ตั้งไว้ (C-STORE)' : 'ตั้ง DICOM PACS ก่อน: Settings › PACS',
    },
  ];
  if (canPicture) return entries;
  return entries.map((e) => ('item' in e && e.value !== 'send-series' ? { ...e, disabled: true } : e));
}

export function ExportMenu(props: ExportMenuProps) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  const choose = (value: string) => {
    setOpen(false);
    props.onExport(value);
  };
  return (
    <div className="menu-anchor" ref={anchor}>
      <IconButton
        icon="export"
        label="Export"
        title="บันทึกภาพ PNG หรือวิดีโอ MP4 (ไม่มีชื่อ/HN ผู้ป่วย)"
        aria-haspopup="menu"
        aria-expanded={open}
        className={open ? 'on' : undefined}
        disabled={props.disabled}
        onClick={() => setOpen((o) => !o)}
      />
      {open && (
        <Popup anchor={anchor} onClose={close} className="context-menu export-menu" role="menu">
          {exportEntries(props).map((entry, i) => {
            if ('separator' in entry) return <div key={i} className="menu-sep" role="separator" />;
            if ('note' in entry) return <div key={i} className={entry.className ?? 'menu-note'}>{entry.note}</div>;
            return (
              <button
                key={i}
                type="button"
                role="menuitem"
                className="menu-item"
                disabled={entry.disabled}
                title={entry.title}
                onClick={() => choose(entry.value)}
              >
                <Icon name={entry.icon} />
                <span>{entry.item}</span>
              </button>
            );
          })}
        </Popup>
      )}
    </div>
  );
}
