// The page's one progress indicator: a label, a bar filled to the share
// done, and a count with an optional number of failures. The large form
// is for full-window busy overlays. The shine passes over the fill when the
// count moves, at most once per pass time, and never while the count stands
// still: a bar that waits draws nothing.

import { useRef } from 'react';
import '../styles/viewer.css';

export interface ProgressBarProps {
  label: string;
  done: number;
  total: number;
  failed?: number;
  title?: string;
  large?: boolean;
}

/** The share done in whole per cent, at most 100; 0 when there is no total. */
export function progressPercent(done: number, total: number): number {
  return total !== 0 ? Math.min(100, Math.round((done / total) * 100)) : 0;
}

/** How long one pass of the shine takes (the style sheet's animation). */
export const shinePassMs = 1400;

/** A new key for the shine when the count moved and the last pass is over; the same key otherwise. */
function useShineKey(done: number): number {
  const last = useRef({ done, key: 0, at: -Infinity });
  const now = performance.now();
  if (done !== last.current.done) {
    last.current.done = done;
    if (now - last.current.at >= shinePassMs) last.current = { done, key: last.current.key + 1, at: now };
  }
  return last.current.key;
}

export function ProgressBar({ label, done, total, failed = 0, title, large = false }: ProgressBarProps) {
  const percent = progressPercent(done, total);
  const shine = useShineKey(done);
  return (
    <div
      className={large ? 'progress large' : 'progress'}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={total}
      aria-valuenow={done}
      title={title}
    >
      <span className="progress-label">{label}</span>
      <span className="progress-track">
        <span className="progress-fill" style={{ width: `${percent}%` }}>
          {shine > 0 && <span key={shine} className="progress-shine" />}
        </span>
      </span>
      <span className="progress-count">
        {percent}% · {done}/{total}
        {failed > 0 && <span className="progress-failed"> · ไม่สำเร็จ {failed}</span>}
      </span>
    </div>
  );
}
