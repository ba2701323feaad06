// The privacy notice: the embedded document in a frame. Escape closes it.
import { useEffect, useRef } from 'react';
import { useWindowEscape } from '../dialogs/windowEscape';
import { privacyPagePath } from './improveClient';

/** Where the maker publishes the same notice (a build setting). */
export const privacyUrl: string = import.meta.env.VITE_PRIVACY_URL ?? 'https://www.velumix.invalid/privacy';

export function PrivacyNotice({ onClose }: { onClose(): void }) {
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => close.current?.focus(), []);
  useWindowEscape(() => {
    onClose();
    return true;
  });
  return (
    <div className="license-backdrop privacy-backdrop">
      <div className="license-card privacy-card" role="dialog" aria-label="ประกาศความเป็นส่วนตัว" title="ประกาศความเป็นส่วนตัว">
        <div className="eula-head">
          <h2>ประกาศความเป็นส่วนตัว</h2>
          <button type="button" className="icon-only license-close" aria-label="ปิด" title="ปิด" onClick={onClose}>
            ✕
          </button>
        </div>
        <iframe className="eula-frame" title="Privacy notice" src={privacyPagePath} />
        <div className="eula-foot">
          <small>อ่านฉบับเดียวกันได้ที่ {privacyUrl}</small>
          <button ref={close} type="button" onClick={onClose}>
            ปิด
          </button>
        </div>
      </div>
    </div>
  );
}
