// A stand-in for the imaging library's annotations in the RECIST tests:
// lines drawn, moved and removed, with their labels and selection.
import type { LineAnnotation, LineLibrary } from '../clinical/recist/lines';

type Listener = (a: LineAnnotation) => void;

/** A stand-in for the imaging library's annotations. */
export function fakeLines() {
  const lines = new Map<string, LineAnnotation>();
  const listeners = { completed: new Set<Listener>(), modified: new Set<Listener>(), removed: new Set<Listener>() };
  let selected: string[] = [];
  const library: LineLibrary = {
    get: (uid) => lines.get(uid),
    selected: () => selected,
    setLabel(uid, label) {
      const line = lines.get(uid);
      if (!line || (line.data.label ?? '') === label) return;
      line.data.label = label;
      for (const fn of listeners.modified) fn(line);
    },
    listen(event, fn) {
      listeners[event].add(fn);
      return () => void listeners[event].delete(fn);
    },
  };
  return {
    library,
    select: (uids: string[]) => void (selected = uids),
    draw(uid: string, stats: Record<string, unknown>, o: { tool?: string; imageId?: string } = {}) {
      const line: LineAnnotation = {
        annotationUID: uid,
        metadata: { toolName: o.tool ?? 'Length', referencedImageId: o.imageId ?? 'img:1' },
        data: { cachedStats: { 'imageId:img:1': stats } },
      };
      lines.set(uid, line);
      for (const fn of listeners.completed) fn(line);
      return line;
    },
    move(uid: string, stats: Record<string, unknown>) {
      const line = lines.get(uid)!;
      line.data.cachedStats = { t: stats };
      for (const fn of listeners.modified) fn(line);
    },
    remove(uid: string) {
      const line = lines.get(uid)!;
      lines.delete(uid);
      for (const fn of listeners.removed) fn(line);
    },
    label: (uid: string) => lines.get(uid)?.data.label ?? '',
  };
}

