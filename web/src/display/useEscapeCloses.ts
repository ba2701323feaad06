// A side panel that Escape anywhere in the window closes.

import { useEffect } from 'react';

export function useEscapeCloses(onClose: () => void): void {
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, [onClose]);
}
