import { useEffect } from 'react';
import type { RefObject } from 'react';

/** Closes a menu on a mouse press outside it (seen before other handlers) and on Escape. */
export function useDismiss(open: boolean, close: () => void, anchor: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    if (!open) return;
    const press = (e: Event) => {
      if (anchor.current && e.target instanceof Node && anchor.current.contains(e.target)) return;
      close();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    window.addEventListener('pointerdown', press, true);
    window.addEventListener('keydown', key);
    return () => {
      window.removeEventListener('pointerdown', press, true);
      window.removeEventListener('keydown', key);
    };
  }, [open, close, anchor]);
}
