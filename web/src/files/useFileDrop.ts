// Files and folders dropped on the window. Inside the program the host
// reports drags with their paths; in a plain browser only the files come.
import { useEffect, useRef, useState } from 'react';
import { inShell, listen } from '../shell/bridge';

export const dragDropEvent = 'qmx-drag-drop';

export interface HostDrop {
  type: 'enter' | 'over' | 'leave' | 'drop';
  paths?: string[];
  position?: { x: number; y: number };
}

/** Gives true while something is dragged over the window. */
export function useFileDrop(onPaths: (paths: string[]) => void, onFiles: (files: File[]) => void): boolean {
  const [hovering, setHovering] = useState(false);
  const latest = useRef({ onPaths, onFiles });
  latest.current = { onPaths, onFiles };

  useEffect(() => {
    if (inShell) {
      const registered = listen<HostDrop>(dragDropEvent, ({ payload }) => {
        if (!payload || typeof payload !== 'object') return;
        if (payload.type === 'enter' || payload.type === 'over') setHovering(true);
        else if (payload.type === 'leave') setHovering(false);
        else if (payload.type === 'drop') {
          setHovering(false);
          const paths = Array.isArray(payload.paths) ? payload.paths.filter((p) => typeof p === 'string') : [];
          latest.current.onPaths(paths);
        }
      });
      return () => void registered.then((unlisten) => unlisten());
    }
    const over = (e: DragEvent) => {
      e.preventDefault();
      setHovering(true);
    };
    const leave = (e: DragEvent) => {
      if (!e.relatedTarget) setHovering(false);
    };
    const drop = (e: DragEvent) => {
      e.preventDefault();
      setHovering(false);
      latest.current.onFiles([...(e.dataTransfer?.files ?? [])]);
    };
    window.addEventListener('dragover', over);
    window.addEventListener('dragleave', leave);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragover', over);
      window.removeEventListener('dragleave', leave);
      window.removeEventListener('drop', drop);
    };
  }, []);

  return hovering;
}
