// The viewport cells under a point and their drop marks.

import { windowOrigin, type ScreenPoint } from './windowOrigin';

/** The cell under a client position: the first element there (topmost first) inside an element with `data-cell`. */
export function cellAt(clientX: number, clientY: number): HTMLElement | null {
  if (typeof document === 'undefined' || typeof document.elementsFromPoint !== 'function') return null;
  for (const element of document.elementsFromPoint(clientX, clientY)) {
    const cell = element.closest<HTMLElement>('[data-cell]');
    if (cell) return cell;
  }
  return null;
}

export function cellIndexOf(cell: HTMLElement | null): number | null {
  if (!cell) return null;
  const index = Number(cell.dataset.cell);
  return Number.isInteger(index) ? index : null;
}

/** Marks one cell as the drop target (none: no cell is marked). */
export function markDropTarget(cell: HTMLElement | null): void {
  if (typeof document === 'undefined') return;
  for (const other of document.querySelectorAll('.drop-target[data-cell]')) {
    if (other !== cell) other.classList.remove('drop-target');
  }
  cell?.classList.add('drop-target');
}

export function isOutsideWindow(clientX: number, clientY: number): boolean {
  return clientX < 0 || clientY < 0 || clientX > window.innerWidth || clientY > window.innerHeight;
}

export function cellAtScreen(point: ScreenPoint): HTMLElement | null {
  const client = windowOrigin.toClient(point);
  return cellAt(client.x, client.y);
}

export function cellIndexAtScreen(point: ScreenPoint): number | null {
  return cellIndexOf(cellAtScreen(point));
}

/** The mark of a drag in the partner window: the cell at the point, or none. */
export function showRemoteDragOver(point: ScreenPoint | null): void {
  markDropTarget(point ? cellAtScreen(point) : null);
}
