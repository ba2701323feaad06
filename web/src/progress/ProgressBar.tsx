// The page's one progress indicator: a label, a bar filled to the share
// done, and a count with an optional number of failures. The large form
// is for full-window busy overlays.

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

export function ProgressBar({ label, done, total, failed = 0, title, large = false }: ProgressBarProps) {
  const percent = progressPercent(done, total);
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
        <span className="progress-fill" style={{ width: `${percent}%` }} />
      </span>
      <span className="progress-count">
        {percent}% · {done}/{total}
        {failed > 0 && <span className="progress-failed"> · ไม่สำเร็จ {failed}</span>}
      </span>
    </div>
  );
}
