// The drag binding of study-bar items: pointer handlers for an item's
// element and the label that follows the pointer.

import { useRef, useState } from 'react';
import type { PointerEvent as ReactPointerEvent, MouseEvent as ReactMouseEvent, ReactNode } from 'react';
import { cellAt, cellIndexOf, isOutsideWindow, markDropTarget } from './cells';
import { DragGesture, type DragActions, type DragSurface } from './dragGesture';
import { windowOrigin } from './windowOrigin';

type Ghost = { x: number; y: number; text: string } | null;

function pageSurface(showGhost: (ghost: Ghost) => void): DragSurface {
  return {
    refreshOrigin: () => void windowOrigin.refresh(),
    toScreen: (x, y) => windowOrigin.toScreen(x, y),
    isOutside: isOutsideWindow,
    cellIndexAt: (x, y) => cellIndexOf(cellAt(x, y)),
    markCellAt: (x, y) => markDropTarget(cellAt(x, y)),
    clearMarks: () => markDropTarget(null),
    setDragging: (on) => void document.body.classList.toggle('dragging-item', on),
    showGhost,
  };
}

export interface DragBinding<T> {
  bind(item: T): {
    onPointerDown(e: ReactPointerEvent<HTMLElement>): void;
    onPointerMove(e: ReactPointerEvent<HTMLElement>): void;
    onPointerUp(e: ReactPointerEvent<HTMLElement>): void;
    onPointerCancel(e: ReactPointerEvent<HTMLElement>): void;
    onClick(e: ReactMouseEvent<HTMLElement>): void;
  };
  ghost: ReactNode;
}

export function useDragItem<T>(actions: DragActions<T>): DragBinding<T> {
  const [ghost, setGhost] = useState<Ghost>(null);
  const gesture = useRef<DragGesture<T> | null>(null);
  if (!gesture.current) gesture.current = new DragGesture(actions, pageSurface(setGhost));
  gesture.current.update(actions);
  const g = gesture.current;
  return {
    bind: (item) => ({
      onPointerDown: (e) => {
        if (!g.down(item, { clientX: e.clientX, clientY: e.clientY, button: e.button })) return;
        try {
          e.currentTarget.setPointerCapture?.(e.pointerId);
        } catch {
          // a pointer that cannot be captured still drags inside the window
        }
      },
      onPointerMove: (e) => g.move({ clientX: e.clientX, clientY: e.clientY }),
      onPointerUp: (e) => g.up({ clientX: e.clientX, clientY: e.clientY }),
      onPointerCancel: () => g.cancel(),
      onClick: (e) => g.keyboardClick(item, e.detail),
    }),
    ghost: ghost ? (
      <div className="drag-ghost" style={{ left: ghost.x, top: ghost.y }}>
        {ghost.text}
      </div>
    ) : null,
  };
}
