// The page's one progress indicator: a label, a bar filled to the share
// done, and a count with an optional number of failures. The large form
// is for full-window busy overlays. The shine passes over the fill when the
// count moves, at most once per pass time, and never while the count stands
// still: a bar that waits draws nothing. The fill takes its new width at
// once and grows into it through a scale of its own layer, so the growth
// costs the page no layout or painting per frame while files are read.

import { useLayoutEffect, useRef } from 'react';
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

/** How long the fill takes to grow to a new width. */
export const fillGrowMs = 300;

function prefersReducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Animates the fill from the width it showed to its new one, on the compositor. */
function useFillGrowth(percent: number) {
  const fill = useRef<HTMLSpanElement>(null);
  const last = useRef(percent);
  useLayoutEffect(() => {
    const el = fill.current;
    const before = last.current;
    last.current = percent;
    if (!el || before === percent || percent === 0 || typeof el.animate !== 'function' || prefersReducedMotion()) return;
    // Start from what is on screen, also in the middle of the last growth.
    const track = el.parentElement?.getBoundingClientRect().width ?? 0;
    const shown = track > 0 ? el.getBoundingClientRect().width / track : before / 100;
    for (const running of el.getAnimations?.() ?? []) running.cancel();
    el.animate([{ transform: `scaleX(${(shown * 100) / percent})` }, { transform: 'none' }], { duration: fillGrowMs, easing: 'ease' });
  }, [percent]);
  return fill;
}

export function ProgressBar({ label, done, total, failed = 0, title, large = false }: ProgressBarProps) {
  const percent = progressPercent(done, total);
  const shine = useShineKey(done);
  const fill = useFillGrowth(percent);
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
        <span ref={fill} className="progress-fill" style={{ width: `${percent}%` }}>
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
