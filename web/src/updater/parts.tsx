// Pieces the start prompt and the update tab share.
import programIcon from '../../../icons/128x128@2x.png';
import type { UpdateState } from './updater';
import { noteItems } from './updateText';

export { programIcon };

export const restartNote = 'กดอัปเดตแล้วโปรแกรมจะปิดและเปิดใหม่เอง ภาพที่เปิดอยู่ทุกหน้าต่างจะปิดไป (เส้นวัดที่บันทึกไว้ยังอยู่)';

function UpdateNotes({ notes }: { notes: string }) {
  const items = noteItems(notes);
  if (items.length === 0) return null;
  return (
    <ul className="update-notes">
      {items.map((item, i) => (
        <li key={i}>{item}</li>
      ))}
    </ul>
  );
}

/** The release notes under their heading; nothing without notes. */
export function WhatsNew({ notes }: { notes: string }) {
  if (notes.trim() === '') return null;
  return (
    <section className="update-whatsnew">
      <h3>มีอะไรใหม่</h3>
      <UpdateNotes notes={notes} />
    </section>
  );
}

/** The download's bar: indeterminate while the length is unknown. */
export function DownloadBar({ state }: { state: Extract<UpdateState, { kind: 'downloading' }> }) {
  return state.total !== null && state.total > 0 ? (
    <progress className="update-progress" max={state.total} value={state.done} />
  ) : (
    <progress className="update-progress" />
  );
}
