// The keys tab: one field per tool showing its letter; a key pressed in a
// field gives the tool that letter.
import { useState } from 'react';
import { setPrefs } from '../prefs/prefsStore';
import { usePrefs } from '../prefs/usePrefs';
import { toolKey, toolTable } from '../tools/toolTable';
import { assignKey } from './keyAssign';

export function KeysTab() {
  const prefs = usePrefs();
  const [message, setMessage] = useState('');
  return (
    <div className="settings-body">
      <div className="keys-grid">
        {toolTable.map((tool) => (
          <label key={tool.id} className="keys-row">
            <span>{tool.label}</span>
            <input
              readOnly
              className="key-field"
              aria-label={`ปุ่มลัดของ ${tool.label}`}
              placeholder="–"
              value={toolKey(tool.id, prefs).toUpperCase()}
              onKeyDown={(e) => {
                if (e.key === 'Tab' || e.key === 'Escape') return;
                e.preventDefault();
                e.stopPropagation();
                const result = assignKey(tool.id, e, prefs);
                if (result.keys) setPrefs({ keys: result.keys });
                setMessage(result.message);
              }}
            />
          </label>
        ))}
      </div>
      <p className="settings-note">
        คลิกช่องแล้วกดตัวอักษรที่ต้องการ · Delete = ไม่ใช้ปุ่มลัด · ใช้แล้ว: S แถบบน · H ซ่อนชื่อ · I กลับสี · R หมุน · F / V พลิก · 1–9 W/L preset · Esc
        กลับไปเครื่องมือเริ่มต้น
      </p>
      {message !== '' && <p className="settings-warn">{message}</p>}
      <div>
        <button
          type="button"
          onClick={() => {
            setPrefs({ keys: {} });
            setMessage('');
          }}
        >
          คืนค่าเริ่มต้น
        </button>
      </div>
    </div>
  );
}
