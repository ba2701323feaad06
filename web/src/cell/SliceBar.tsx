// The vertical slider at a cell's right edge: where the shown image lies in
// its series, and a place to drag to another image.

import { useEffect, useRef, useState } from 'react';
import type { PointerEvent } from 'react';
import { perFrame } from './frames';

export interface SliceBarProps {
  index: number;
  /** More than 1. */
  count: number;
  onJump(target: number): void;
}

/** The image index for a pointer at `y` over a bar from `top` of `height` pixels. */
export function sliceTarget(y: number, top: number, height: number, count: number): number {
  const share = height > 0 ? Math.min(1, Math.max(0, (y - top) / height)) : 0;
  return Math.round(share * (count - 1));
}

/** The thumb's top (per cent of the bar, shifted up by as much of its own height) and height. */
export function thumbGeometry(shown: number, count: number): { percent: number; height: string } {
  const percent = count > 1 ? (shown / (count - 1)) * 100 : 0;
  return { percent, height: `max(14px, ${100 / count}%)` };
}

export function SliceBar({ index, count, onJump }: SliceBarProps) {
  const [dragged, setDragged] = useState<number | undefined>(undefined);
  const latest = useRef({ onJump, target: index });
  latest.current.onJump = onJump;
  const jump = useRef(perFrame(() => latest.current.onJump(latest.current.target)));
  useEffect(() => () => jump.current.cancel(), []);

  const jumpTo = (event: PointerEvent<HTMLDivElement>) => {
    const bar = event.currentTarget.getBoundingClientRect();
    const target = sliceTarget(event.clientY, bar.top, bar.height, count);
    latest.current.target = target;
    setDragged(target);
    jump.current.request();
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    jumpTo(event);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (dragged !== undefined && event.currentTarget.hasPointerCapture?.(event.pointerId) !== false) jumpTo(event);
  };
  const stop = () => setDragged(undefined);

  const shown = dragged ?? index;
  const { percent, height } = thumbGeometry(shown, count);
  return (
    <div
      className={dragged !== undefined ? 'slice-bar dragging' : 'slice-bar'}
      role="slider"
      aria-orientation="vertical"
      aria-label="ตำแหน่งภาพใน series"
      aria-valuemin={1}
      aria-valuemax={count}
      aria-valuenow={shown + 1}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={stop}
      onPointerCancel={stop}
    >
      <div className="slice-thumb" style={{ top: `${percent}%`, transform: `translateY(-${percent}%)`, height }} />
    </div>
  );
}
