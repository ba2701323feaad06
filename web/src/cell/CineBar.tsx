// The cine controls of a cell: pause, slower, the rate, faster. A press on
// the bar stays on the bar.

import type { MouseEvent } from 'react';
import { Icon } from '../icons/Icon';

export interface CineBarProps {
  fps: number;
  onCineFps(step: number): void;
  onCineStop(): void;
}

export const stopHere = (event: MouseEvent) => event.stopPropagation();

export function CineBar({ fps, onCineFps, onCineStop }: CineBarProps) {
  return (
    <div className="cine-bar" onMouseDown={stopHere}>
      <button type="button" className="icon-only" title="หยุด (Space)" aria-label="หยุด" onClick={onCineStop}>
        <Icon name="pause" />
      </button>
      <button type="button" title="ช้าลง" aria-label="ช้าลง" onClick={() => onCineFps(-1)}>
        −
      </button>
      <span>{fps} fps</span>
      <button type="button" title="เร็วขึ้น" aria-label="เร็วขึ้น" onClick={() => onCineFps(1)}>
        +
      </button>
    </div>
  );
}
