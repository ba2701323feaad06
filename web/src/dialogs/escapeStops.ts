// Escape inside a dialog closes it and goes no further: the page's other
// Escape handlers (on the document and the window) do not see it.

import { useEffect } from 'react';
import type { RefObject } from 'react';

export function useEscapeStops(ref: RefObject<HTMLElement | null>, onEscape: () => void): void {
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const listener = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      onEscape();
    };
    element.addEventListener('keydown', listener);
    return () => element.removeEventListener('keydown', listener);
  }, [ref, onEscape]);
}
