// Images pushed to this station: the native receiver kept in step with the
// preferences, and pushed objects taken into both windows of the pair (the
// window that got the event first, then its partner, told by a link message).

import type { AppCtx } from '../app/flows/context';
import type { PacsPrefs } from '../prefs/prefs';
import type { NamedBuffer } from '../registry/admit';

export const receiverErrorPrefix = 'ตัวรับภาพ DICOM: ';

/** The receiver runs when asked for, or when C-MOVE retrieval needs it. */
export function receiverWanted(pacs: PacsPrefs): boolean {
  return pacs.receive || (pacs.source === 'dicom' && pacs.node.retrieve === 'move');
}

export type Ingest = (buffers: NamedBuffer[], fromLink: boolean, received: boolean) => Promise<void>;

export function receivingFlow(ctx: AppCtx, prefs: () => PacsPrefs) {
  const { store } = ctx;
  const { held } = store;
  const invoke = ctx.deps.invoke;

  /** Starts, moves or stops the receiver; a success clears an earlier receiver error. */
  const syncReceiver = async () => {
    const pacs = prefs();
    await invoke('dimse_listen', { ownAet: pacs.ownAet, port: pacs.ownPort, on: receiverWanted(pacs) });
    if (store.state.statusText.startsWith(receiverErrorPrefix)) ctx.status.showStatus('');
  };

  const belongsToOtherPatient = (sop: string) => {
    const record = held.imagesBySop.get(sop) ?? held.reportsBySop.get(sop);
    return record !== undefined && store.state.others.some((group) => group.some((s) => s.key === record.studyUID));
  };

  /** Reads pushed objects by SOP Instance UID and admits them as received. */
  const takeReceived = async (sops: string[], mirrored: boolean, ingest: Ingest = ctx.open.ingestBuffers) => {
    const buffers: NamedBuffer[] = [];
    for (const sopUid of sops) {
      try {
        const data = await invoke('dimse_received', { sopUid });
        if (data instanceof Uint8Array) buffers.push({ name: `${sopUid}.dcm`, data });
      } catch {
        // gone from the native side meanwhile: skipped
      }
    }
    if (buffers.length === 0) return;
    await ingest(buffers, mirrored, true);
    const other = sops.some(belongsToOtherPatient) ? ' ของคนไข้อีกคน: เลือกได้ที่มุมซ้ายบนของแถบ' : '';
    ctx.status.showStatus(`ได้รับภาพ DICOM ${buffers.length} ภาพ${other}`);
  };

  /** One `qmx-received`: take what waits, then tell the partner window. */
  const onReceived = async (ingest: Ingest, tell: (sops: string[]) => void) => {
    const sops = await invoke('dimse_take_received');
    if (!Array.isArray(sops) || sops.length === 0) return;
    const list = sops.filter((s): s is string => typeof s === 'string');
    await takeReceived(list, false, ingest);
    tell(list);
  };

  return { syncReceiver, takeReceived, onReceived };
}

export type ReceivingFlow = ReturnType<typeof receivingFlow>;
