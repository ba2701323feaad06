// The About tab: the program, the guide, the terms, the notice and the
// open-source credits with the full licence texts.
import { useRef, useState } from 'react';
import { useOpenEula } from '../eula/EulaGate';
import { appVersion } from '../improve/improveClient';
import { programIcon } from '../updater/parts';
import { updateInfoOf, useUpdateState } from '../updater';
import { openGuide } from './guide';

/** The open-source parts named on the tab; the full list is in the notices. */
export const credits =
  'ใช้ซอฟต์แวร์โอเพนซอร์ส: Cornerstone3D, dicom-parser, dcmjs, React, mp4-muxer (MIT) · pdf.js (Apache-2.0) · vtk.js (BSD-3-Clause) · ' +
  'GTK และ WebKitGTK (LGPL-2.1+) · DCMTK (BSD / OFFIS) · libzip (BSD-3-Clause) · UnRAR (สัญญาอนุญาตของ UnRAR) · ' +
  'ฟอนต์ไทย TLWG (GPL-2+ พร้อมข้อยกเว้นฟอนต์) และแพ็กเกจที่สิ่งเหล่านี้ใช้';

export const noticesPath = '/THIRD-PARTY-NOTICES.txt';

type Notices = { kind: 'loading' } | { kind: 'text'; text: string } | { kind: 'failed' };

/** The licence texts, fetched the first time they are opened and kept. */
export function NoticesToggle() {
  const [open, setOpen] = useState(false);
  const [notices, setNotices] = useState<Notices>({ kind: 'loading' });
  const asked = useRef(false);
  const toggle = () => {
    setOpen((o) => !o);
    if (asked.current) return;
    asked.current = true;
    fetch(noticesPath)
      .then(async (response) => {
        if (!response.ok) throw new Error(String(response.status));
        setNotices({ kind: 'text', text: await response.text() });
      })
      .catch(() => setNotices({ kind: 'failed' }));
  };
  return (
    <>
      <button type="button" className="small" aria-expanded={open} onClick={toggle}>
        {open ? 'ซ่อนสัญญาอนุญาตโอเพนซอร์ส' : 'ดูสัญญาอนุญาตโอเพนซอร์สทั้งหมด'}
      </button>
      {open && (
        <pre className="notices selectable">
          {notices.kind === 'loading' ? 'กำลังโหลด…' : notices.kind === 'text' ? notices.text : 'ไม่พบไฟล์รายการสัญญาอนุญาต'}
        </pre>
      )}
    </>
  );
}

export function AboutTab({ onUpdates }: { onUpdates(): void }) {
  const newer = updateInfoOf(useUpdateState());
  const openEula = useOpenEula();
  return (
    <section className="about settings-body" aria-label="About">
      <img src={programIcon} width={64} height={64} alt="" />
      <h2>Velumix</h2>
      <p>
        {`DICOM viewer: X-ray, CT, MR, ultrasound · เวอร์ชัน ${appVersion}`}
        {newer && (
          <>
            {' · '}
            <button type="button" className="link" onClick={onUpdates}>
              {`มีเวอร์ชันใหม่ ${newer.version}`}
            </button>
          </>
        )}
      </p>
      <p>
        <button type="button" className="link" onClick={openGuide}>
          คู่มือการใช้งาน Velumix
        </button>{' '}
        <small>(เปิดในเว็บเบราว์เซอร์ ต้องต่ออินเทอร์เน็ต)</small>
      </p>
      <p>
        <button type="button" className="link" onClick={openEula}>
          ข้อตกลงการใช้งาน (EULA)
        </button>
      </p>
      <p className="about-note">สำหรับดูประกอบเท่านั้น ไม่ใช้เป็น primary diagnosis</p>
      <div className="about-credits">
        {credits}{' '}
        <NoticesToggle />
      </div>
    </section>
  );
}
