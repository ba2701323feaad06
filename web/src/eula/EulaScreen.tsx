import { useState } from 'react';
import { inShell, invoke } from '../shell/bridge';
import { termsUrl } from './eula';

export interface EulaScreenProps {
  mode: 'accept' | 'view';
  onAccept?: () => void;
  onClose?: () => void;
}

export function EulaScreen({ mode, onAccept, onClose }: EulaScreenProps) {
  const [ticked, setTicked] = useState(false);
  const accept = mode === 'accept';
  return (
    <div className={accept ? 'license-backdrop solid' : 'license-backdrop'}>
      <div className="license-card eula-card" role="dialog" aria-label="ข้อตกลงการใช้งาน">
        <div className="eula-head">
          <h2>ข้อตกลงการใช้งาน (EULA)</h2>
          <small>ฉบับ 1.2 · ซอฟต์แวร์กรรมสิทธิ์</small>
          {!accept && (
            <button type="button" className="icon-only license-close" aria-label="ปิด" title="ปิด" onClick={onClose}>
              ✕
            </button>
          )}
        </div>
        <iframe className="eula-frame" title="End-User License Agreement" src="/EULA.html" />
        {accept ? (
          <div className="eula-foot">
            <label className="eula-tick">
              <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
              ฉันได้อ่านและยอมรับข้อตกลงการใช้งานนี้
            </label>
            <div className="eula-buttons">
              <button
                type="button"
                title="ไม่ยอมรับ: ปิดโปรแกรม"
                onClick={() => {
                  if (inShell) invoke('quit_app').catch(() => {});
                }}
              >
                ไม่ยอมรับ
              </button>
              <button type="button" className="on" disabled={!ticked} onClick={onAccept}>
                ยอมรับ
              </button>
            </div>
          </div>
        ) : (
          <div className="eula-foot">
            <small>อ่านฉบับเดียวกันได้ที่ {termsUrl}</small>
            <button type="button" onClick={onClose}>
              ปิด
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
