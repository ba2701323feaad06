// The full-window busy overlay of long page-side work: the large progress
// bar with a cancel button where the work can be cancelled, else the label
// alone. It catches every click but its own and, while shown, the viewer's
// key map is off.

import { useHoldKeyboard } from '../keys/keyboardHolds';
import { ProgressBar } from './ProgressBar';

export interface BusyOverlayProps {
  label: string;
  done?: number;
  /** With a total the bar is shown, and the cancel button when there is `onCancel`. */
  total?: number;
  onCancel?: () => void;
}

export function BusyOverlay({ label, done, total, onCancel }: BusyOverlayProps) {
  useHoldKeyboard();
  return (
    <div className="busy-overlay">
      {total !== undefined ? (
        <>
          <ProgressBar label={label} done={done ?? 0} total={total} large />
          {onCancel && (
            <button type="button" onClick={onCancel}>
              ยกเลิก
            </button>
          )}
        </>
      ) : (
        <div>{label}</div>
      )}
    </div>
  );
}
