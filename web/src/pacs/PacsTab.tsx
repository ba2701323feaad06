// The PACS tab of the settings: where HN searches go, the gateway's address,
// the DICOM node with its C-ECHO test, and this station as a receiver.
// Every change is saved at once into the preferences.

import { useEffect, useState } from 'react';
import type { PacsNode, PacsPrefs } from '../prefs/prefs';
import { getPrefs, setPrefs } from '../prefs/prefsStore';
import { usePrefs } from '../prefs/usePrefs';
import { isAeTitle, isHostName, isPort } from '../prefs/validators';
import { inShell, invoke } from '../shell/bridge';
import { isWindows } from '../shell/platform';
import { SelectRow, TextRow } from '../settings/rows';
import { errorText } from '../app/errorText';
import './pacs.css';

/** 1 to 5 decimal digits forming a port number, 1 to 65535. */
export function isPortText(text: string): boolean {
  return /^[0-9]{1,5}$/.test(text) && isPort(Number(text));
}

/** Receiver fields restart the receiver: they are saved once typing is done. */
export const receiverCommitMs = 1000;

const sourceTexts: Record<PacsPrefs['source'], string> = { gateway: 'PACS โรงพยาบาล (EVService)', dicom: 'DICOM PACS ด้านล่าง' };
const retrieveTexts: Record<PacsNode['retrieve'], string> = { get: 'C-GET (แนะนำ)', move: 'C-MOVE' };
const firewallText =
  ' ครั้งแรกที่เปิดรับภาพ Windows จะถามว่าให้โปรแกรมนี้รับการเชื่อมต่อหรือไม่ บัญชีผู้ใช้ทั่วไปของโรงพยาบาลมักกดอนุญาตเองไม่ได้ ให้แจ้ง IT ขอเปิดรับการเชื่อมต่อขาเข้า (inbound) ให้โปรแกรม ';
const fallbackPath = 'C:\\Users\\<ชื่อผู้ใช้>\\AppData\\Local\\Velumix\\Velumix.exe';

interface EchoState {
  busy: boolean;
  text: string;
  ok?: boolean;
}

export function FirewallNote({ port }: { port: number }) {
  const [path, setPath] = useState('');
  useEffect(() => {
    if (!inShell) return;
    let live = true;
    invoke<string>('program_file')
      .then((answer) => live && typeof answer === 'string' && setPath(answer))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return (
    <p className="pacs-note firewall-note">
      <b>Windows Firewall:</b>
      {firewallText}
      <span className="selectable">{path || fallbackPath}</span>
      {' พอร์ต TCP'} <span className="selectable">{port}</span>
    </p>
  );
}

export function PacsTab() {
  const { pacs } = usePrefs();
  const [echo, setEcho] = useState<EchoState>({ busy: false, text: '' });
  // Read afresh: a field may save a moment after another change.
  const save = (patch: Partial<PacsPrefs>) => setPrefs({ pacs: { ...getPrefs().pacs, ...patch } });
  const saveNode = (patch: Partial<PacsNode>) => save({ node: { ...getPrefs().pacs.node, ...patch } });

  const test = async () => {
    setEcho({ busy: true, text: 'กำลังทดสอบ…' });
    try {
      const current = getPrefs().pacs;
      await invoke('dimse_echo', { node: { ...current.node, ownAet: current.ownAet } });
      setEcho({ busy: false, text: 'เชื่อมต่อได้ (C-ECHO สำเร็จ)', ok: true });
    } catch (error) {
      setEcho({ busy: false, text: errorText(error), ok: false });
    }
  };

  return (
    <div className="settings-body pacs-tab">
      <SelectRow<PacsPrefs['source']>
        label="ค้นหา HN จาก"
        value={pacs.source}
        options={['gateway', 'dicom']}
        text={(o) => sourceTexts[o]}
        onChange={(source) => save({ source })}
      />

      <div className="pacs-group">PACS โรงพยาบาล (EVService)</div>
      <TextRow
        label="ที่อยู่ (IP หรือชื่อเครื่อง)"
        value={pacs.gateway}
        valid={isHostName}
        placeholder="ขอจาก IT ของโรงพยาบาล"
        onSave={(gateway) => save({ gateway })}
      />
      <p className="pacs-note">ที่อยู่นี้เก็บไว้ในเครื่องนี้เท่านั้น ไม่ได้อยู่ในตัวโปรแกรมหรือตัวติดตั้ง · เครื่องใหม่ต้องใส่เองหนึ่งครั้ง</p>

      <div className="pacs-group">DICOM PACS</div>
      <TextRow label="AE title ของ PACS" value={pacs.node.aet} valid={isAeTitle} placeholder="เช่น PACS_MAIN" onSave={(aet) => saveNode({ aet })} />
      <TextRow label="ที่อยู่ (IP หรือชื่อเครื่อง)" value={pacs.node.host} valid={isHostName} placeholder="เช่น 10.0.0.20" onSave={(host) => saveNode({ host })} />
      <TextRow
        label="Port"
        value={String(pacs.node.port)}
        valid={isPortText}
        width={90}
        onSave={(text) => text !== '' && saveNode({ port: Number(text) })}
      />
      <SelectRow<PacsNode['retrieve']>
        label="วิธีดึงภาพ"
        hint={pacs.node.retrieve === 'get' ? 'C-GET: ใช้ได้เลย PACS ไม่ต้องรู้จักเครื่องนี้' : 'C-MOVE: IT ต้องลงทะเบียน AE title, IP และ port ของเครื่องนี้ใน PACS'}
        value={pacs.node.retrieve}
        options={['get', 'move']}
        text={(o) => retrieveTexts[o]}
        onChange={(retrieve) => saveNode({ retrieve })}
      />
      <div className="echo-row">
        <button type="button" disabled={!inShell || pacs.node.aet === '' || pacs.node.host === '' || echo.busy} onClick={() => void test()}>
          ทดสอบการเชื่อมต่อ
        </button>
        <span className={echo.ok === false ? 'echo-result warn' : 'echo-result'}>{echo.text}</span>
      </div>

      <div className="pacs-group">เครื่องนี้</div>
      <TextRow
        label="AE title ของเครื่องนี้"
        value={pacs.ownAet}
        valid={isAeTitle}
        commitAfterMs={receiverCommitMs}
        onSave={(ownAet) => ownAet !== '' && save({ ownAet })}
      />
      <TextRow
        label="Port รับภาพ"
        value={String(pacs.ownPort)}
        valid={isPortText}
        width={90}
        commitAfterMs={receiverCommitMs}
        onSave={(text) => text !== '' && save({ ownPort: Number(text) })}
      />
      <label className="settings-check">
        <input type="checkbox" checked={pacs.receive} onChange={(e) => save({ receive: e.target.checked })} />
        รับภาพที่เครื่องตรวจหรือ PACS ส่งมาที่เครื่องนี้
      </label>
      {isWindows && <FirewallNote port={pacs.ownPort} />}

      <p className="pacs-note">
        ภาพที่ได้จาก DICOM อยู่ในหน่วยความจำเท่านั้น ไม่เก็บลงเครื่อง ปิดโปรแกรมหรือกด Close All แล้วหายไป · การส่งภาพไป PACS อยู่ที่เมนู Export
      </p>
    </div>
  );
}
