// Buttons that act on a second press: the first press arms one for 3 s
// (showing its confirmation), a second press of it within that time runs
// its action; pressing another such button arms that one instead.

import { useEffect, useRef, useState } from 'react';

export const armedMs = 3000;

export function useArmed(): { armed: string | null; press(id: string, action: () => void): void } {
  const [armed, setArmed] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const press = (id: string, action: () => void) => {
    clearTimeout(timer.current);
    if (armed === id) {
      setArmed(null);
      action();
      return;
    }
    setArmed(id);
    timer.current = setTimeout(() => setArmed(null), armedMs);
  };
  return { armed, press };
}
