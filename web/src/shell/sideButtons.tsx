// The page-wide observer of the mouse's side buttons, and the settings'
// test line that shows what the program receives.
import { useSyncExternalStore } from 'react';

export interface SideButtonSeen {
  kind: 'button';
  button: number;
}

let seen: SideButtonSeen | null = null;
const subscribers = new Set<() => void>();
let installed = false;

export function listenSideButtons(): void {
  if (installed) return;
  installed = true;
  window.addEventListener(
    'mousedown',
    (e) => {
      if (e.button < 3) return;
      seen = { kind: 'button', button: e.button };
      for (const s of [...subscribers]) s();
    },
    { capture: true },
  );
}

export function useSideButtonSeen(): SideButtonSeen | null {
  return useSyncExternalStore(
    (s) => {
      subscribers.add(s);
      return () => subscribers.delete(s);
    },
    () => seen,
  );
}

export function sideButtonText(last: SideButtonSeen | null): string {
  if (!last) {
    return (
      'ยังไม่ได้รับ · กดปุ่มข้างของเมาส์ดูตอนนี้' +
      ' · ถ้ากดแล้วไม่ขึ้นอะไร แปลว่าโปรแกรมของเมาส์ (เช่น Logi Options+) รับปุ่มไปทำอย่างอื่น: ตั้งปุ่มนั้นในโปรแกรมของเมาส์เป็น Back / Forward'
    );
  }
  if (last.button === 3 || last.button === 4) {
    return `ได้รับ: ปุ่ม ${last.button === 3 ? 'Back' : 'Forward'} (ปุ่มที่ ${last.button + 1} ของเมาส์) · ใช้ได้`;
  }
  return `ได้รับ: ปุ่มที่ ${last.button + 1} ของเมาส์ (โปรแกรมใช้เฉพาะ Back และ Forward)`;
}

export function SideButtonTest() {
  const last = useSideButtonSeen();
  return (
    <p className="settings-note" aria-live="polite">
      <b>ทดสอบปุ่มข้าง:</b> {sideButtonText(last)}
    </p>
  );
}
