// A side panel that Escape anywhere in the window closes. The listener stays
// the same while the panel is shown and calls the newest close: one replaced
// at every render would be removed when the key map's own handling of the
// same key (it picks the default tool) re-renders the window, before its
// turn came, and the key would not close the panel.

import { useEffect, useRef } from 'react';

export function useEscapeCloses(onClose: () => void): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latest.current();
    };
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, []);
}
