// One drag of a study-bar item per pointer: a click below 5 px of movement,
// a drop on a cell of this window, or a drop beyond the window that the
// partner window takes over (through the drag-out object).

import type { ScreenPoint } from './windowOrigin';

/** How a drag leaves the window: the partner is told where the pointer is and where it was let go. */
export interface DragOut<T> {
  over(at: ScreenPoint | null): void;
  drop(item: T, at: ScreenPoint): void;
}

export interface DragActions<T> {
  label(item: T): string;
  click(item: T): void;
  drop(cell: number, item: T): void;
  out?: DragOut<T>;
}

/** What the gesture needs of the page; the page's own is in useDragItem. */
export interface DragSurface {
  refreshOrigin(): void;
  toScreen(clientX: number, clientY: number): ScreenPoint;
  isOutside(clientX: number, clientY: number): boolean;
  /** The index of the cell under a client position, or null. */
  cellIndexAt(clientX: number, clientY: number): number | null;
  /** Marks the cell under a client position as the drop target, and no other. */
  markCellAt(clientX: number, clientY: number): void;
  clearMarks(): void;
  setDragging(on: boolean): void;
  showGhost(ghost: { x: number; y: number; text: string } | null): void;
}

export const dragThresholdPx = 5;

interface Record<T> {
  item: T;
  startX: number;
  startY: number;
  moved: boolean;
  out: boolean;
}

export interface PointerInfo {
  clientX: number;
  clientY: number;
  button?: number;
}

export class DragGesture<T> {
  private record: Record<T> | null = null;

  constructor(
    private actions: DragActions<T>,
    private readonly surface: DragSurface,
  ) {}

  /** The newest actions (the component's props change between redraws). */
  update(actions: DragActions<T>): void {
    this.actions = actions;
  }

  /** True when a drag began (the caller then captures the pointer). */
  down(item: T, e: PointerInfo): boolean {
    if ((e.button ?? 0) !== 0) return false;
    if (this.actions.out) this.surface.refreshOrigin();
    this.record = { item, startX: e.clientX, startY: e.clientY, moved: false, out: false };
    return true;
  }

  move(e: PointerInfo): void {
    const r = this.record;
    if (!r) return;
    if (!r.moved && Math.hypot(e.clientX - r.startX, e.clientY - r.startY) < dragThresholdPx) return;
    r.moved = true;
    this.surface.setDragging(true);
    this.surface.showGhost({ x: e.clientX, y: e.clientY, text: this.actions.label(r.item) });
    this.surface.markCellAt(e.clientX, e.clientY);
    const outside = this.surface.isOutside(e.clientX, e.clientY);
    if (outside) this.actions.out?.over(this.surface.toScreen(e.clientX, e.clientY));
    else if (r.out) this.actions.out?.over(null);
    r.out = outside;
  }

  up(e: PointerInfo): void {
    const r = this.cleanUp();
    if (!r) return;
    if (!r.moved) {
      this.actions.click(r.item);
      return;
    }
    const cell = this.surface.cellIndexAt(e.clientX, e.clientY);
    if (cell !== null) this.actions.drop(cell, r.item);
    else if (this.actions.out && this.surface.isOutside(e.clientX, e.clientY)) {
      this.actions.out.drop(r.item, this.surface.toScreen(e.clientX, e.clientY));
    }
  }

  cancel(): void {
    this.cleanUp();
  }

  /** A click from the keyboard (click count 0) acts as a click. */
  keyboardClick(item: T, detail: number): void {
    if (detail === 0) this.actions.click(item);
  }

  private cleanUp(): Record<T> | null {
    const r = this.record;
    this.surface.setDragging(false);
    if (r?.out) this.actions.out?.over(null);
    this.record = null;
    this.surface.showGhost(null);
    this.surface.clearMarks();
    return r;
  }
}
