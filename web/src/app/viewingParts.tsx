// The parts of the stack viewer that the application frame builds on: the
// grid layouts, the question dialog, the progress bar and the engine's
// teardown. The viewer modules provide them; until they are merged this
// file holds the few definitions the frame needs, with the same names.

import { useEffect, useRef, useState } from 'react';
import type { CellEntry } from './state/appState';
import type { PromptRequest } from './flows/questions';

/** One arrangement of the viewport grid. */
export interface Layout {
  key: string;
  label: string;
  title: string;
  icon: string;
  rows: number;
  cols: number;
}

export const layouts: Layout[] = [
  { key: '1x1', label: '1', title: '1 ช่อง', icon: 'layout-1', rows: 1, cols: 1 },
  { key: '1x2', label: '1×2', title: '2 ช่อง ซ้าย-ขวา', icon: 'layout-1x2', rows: 1, cols: 2 },
  { key: '2x1', label: '2×1', title: '2 ช่อง บน-ล่าง', icon: 'layout-2x1', rows: 2, cols: 1 },
  { key: '1x3', label: '1×3', title: '3 ช่อง ซ้าย-ขวา (เช่น CT หลาย phase)', icon: 'layout-1x3', rows: 1, cols: 3 },
  { key: '2x2', label: '2×2', title: '4 ช่อง (เช่น CT non-contrast, arterial, venous, delayed)', icon: 'layout-2x2', rows: 2, cols: 2 },
];

export function layoutOf(rows: number, cols: number): Layout {
  return (
    layouts.find((l) => l.rows === rows && l.cols === cols) ?? {
      key: `${rows}x${cols}`,
      label: `${rows}×${cols}`,
      title: `${rows * cols} ช่อง (${rows} แถว × ${cols} คอลัมน์)`,
      icon: 'layout-more',
      rows,
      cols,
    }
  );
}

// ---- Until the viewer's dialog, progress bar and grid are merged -------


export interface ProgressBarProps {
  label: string;
  done: number;
  total: number;
  failed?: number;
  title?: string;
  large?: boolean;
}

export function ProgressBar({ label, done, total, failed = 0, title, large = false }: ProgressBarProps) {
  const percent = total !== 0 ? Math.min(100, Math.round((done / total) * 100)) : 0;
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
        {`${percent}% · ${done}/${total}`}
        {failed > 0 && <span className="progress-failed">{` · ไม่สำเร็จ ${failed}`}</span>}
      </span>
    </div>
  );
}

/** The page's one question: text, confirmation or choice; every way out answers once. */
export function PromptDialog({ request, onClose }: { request: PromptRequest; onClose: () => void }) {
  const [text, setText] = useState(request.initial);
  const answered = useRef(false);
  const answer = (value: string | null) => {
    if (answered.current) return;
    answered.current = true;
    request.resolve(value);
    onClose();
  };
  const question = request.confirm !== undefined || request.choices !== undefined;
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        answer(null);
      }
    };
    window.addEventListener('keydown', key, true);
    return () => window.removeEventListener('keydown', key, true);
  });
  return (
    <div className="modal-backdrop" onMouseDown={() => answer(null)}>
      <form
        className="modal"
        onMouseDown={(e) => e.stopPropagation()}
        onSubmit={(e) => {
          e.preventDefault();
          answer(question ? '' : text.trim());
        }}
      >
        {question ? (
          <p className="modal-question">{request.label}</p>
        ) : (
          <label>
            <span>{request.label}</span>
            <input
              autoFocus
              className={request.masked ? 'masked' : undefined}
              autoComplete="off"
              inputMode={request.numeric ? 'decimal' : undefined}
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
          </label>
        )}
        <div className="modal-actions">
          <button type="button" autoFocus={request.confirm !== undefined} onClick={() => answer(null)}>
            Cancel
          </button>
          {request.choices?.map((choice, i, all) => (
            <button
              key={choice.value}
              type="button"
              className={i === all.length - 1 ? 'on' : undefined}
              autoFocus={i === all.length - 1}
              onClick={() => answer(choice.value)}
            >
              {choice.label}
            </button>
          ))}
          {!request.choices && (
            <button type="submit" className={request.confirm !== undefined ? 'danger' : 'on'}>
              {request.confirm ?? 'OK'}
            </button>
          )}
        </div>
      </form>
    </div>
  );
}

export interface ViewportGridProps {
  layout: Layout;
  start: boolean;
  cells: CellEntry[];
  active: number;
  generation: number;
  priors: (string | undefined)[];
  otherPatients: boolean[];
  maximized: number | null;
  onActivate: (index: number) => void;
}

/** The grid of cells (each cell names what it shows until the stack viewer is merged). */
export function ViewportGrid(p: ViewportGridProps) {
  const multi = p.cells.length > 1 && !p.start;
  const classes = ['grid', p.start && 'start', multi && 'multi', p.maximized !== null && 'maximized'].filter(Boolean).join(' ');
  return (
    <div
      className={classes}
      style={{
        gridTemplateRows: `repeat(${p.layout.rows}, minmax(0, 1fr))`,
        gridTemplateColumns: `repeat(${p.layout.cols}, minmax(0, 1fr))`,
      }}
    >
      {p.cells.map((cell, n) => {
        const id = `cell-${p.generation}-${n}${cell ? '' : '-empty'}`;
        const cls = ['cell', n === p.active && 'active', p.maximized === n && 'max', !cell && 'cell-empty'].filter(Boolean).join(' ');
        return (
          <div
            key={id}
            className={cls}
            data-viewport={id}
            data-series={cell?.key}
            style={{ gridArea: `${Math.floor(n / p.layout.cols) + 1} / ${(n % p.layout.cols) + 1}` }}
            onMouseDownCapture={() => p.onActivate(n)}
          >
            {cell && <span className="cell-series">{cell.description}</span>}
            {p.priors[n] && <span className="prior-tag">{p.priors[n]}</span>}
            {p.otherPatients[n] && <span className="other-patient-tag">คนไข้คนละคน</span>}
          </div>
        );
      })}
    </div>
  );
}
