// Escape anywhere in the window, seen before the page's other handlers:
// `handle` acts and tells whether it took the key, which then goes no further.
import { useEffect, useRef } from 'react';

export function useWindowEscape(handle: () => boolean): void {
  const latest = useRef(handle);
  latest.current = handle;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || !latest.current()) return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}
