import { describe, expect, it } from 'vitest';
import { DragGesture, type DragSurface } from './dragGesture';
import { originFromHost, WindowOrigin } from './windowOrigin';

/** A window 800 px wide with two cells side by side below y = 100. */
function fakeWindow() {
  const log: string[] = [];
  const cellAt = (x: number, y: number) => (y < 100 || x < 0 || x > 800 ? null : x < 400 ? 0 : 1);
  const surface: DragSurface = {
    refreshOrigin: () => void log.push('refresh'),
    toScreen: (x, y) => ({ x: 1920 + x * 1.5, y: y * 1.5 }),
    isOutside: (x, y) => x < 0 || y < 0 || x > 800 || y > 600,
    cellIndexAt: cellAt,
    markCellAt: (x, y) => void log.push(`mark ${cellAt(x, y)}`),
    clearMarks: () => void log.push('clear'),
    setDragging: (on) => void log.push(`dragging ${on}`),
    showGhost: (g) => void log.push(g ? `ghost ${g.text}` : 'no ghost'),
  };
  const gesture = new DragGesture<string>(
    {
      label: (item) => `label ${item}`,
      click: (item) => void log.push(`click ${item}`),
      drop: (cell, item) => void log.push(`drop ${item} on ${cell}`),
      out: {
        over: (at) => void log.push(`over ${at ? `${at.x},${at.y}` : 'none'}`),
        drop: (item, at) => void log.push(`out ${item} at ${at.x},${at.y}`),
      },
    },
    surface,
  );
  const actions = () => log.filter((l) => /^(click|drop|over|out) /.test(l));
  return { gesture, log, actions };
}

describe('dragging a study-bar item', () => {
  it('acts as a click when every move stays below 5 px from the start', () => {
    const w = fakeWindow();
    w.gesture.down('s1', { clientX: 10, clientY: 10, button: 0 });
    w.gesture.move({ clientX: 13, clientY: 13 });
    w.gesture.up({ clientX: 13, clientY: 13 });
    expect(w.actions()).toEqual(['click s1']);
    expect(w.log).not.toContain('ghost label s1');
  });

  it('drops on the cell under the pointer, marking cells on the way and clearing the marks', () => {
    const w = fakeWindow();
    w.gesture.down('s1', { clientX: 10, clientY: 10, button: 0 });
    w.gesture.move({ clientX: 100, clientY: 200 });
    w.gesture.move({ clientX: 500, clientY: 200 });
    w.gesture.up({ clientX: 500, clientY: 200 });
    expect(w.actions()).toEqual(['drop s1 on 1']);
    expect(w.log.filter((l) => l.startsWith('mark'))).toEqual(['mark 0', 'mark 1']);
    expect(w.log.slice(-4)).toEqual(['dragging false', 'no ghost', 'clear', 'drop s1 on 1']);
  });

  it('starts no drag with another button than the primary one', () => {
    const w = fakeWindow();
    expect(w.gesture.down('s1', { clientX: 10, clientY: 10, button: 2 })).toBe(false);
    w.gesture.move({ clientX: 300, clientY: 300 });
    w.gesture.up({ clientX: 300, clientY: 300 });
    expect(w.actions()).toEqual([]);
    expect(w.log.filter((l) => l.startsWith('ghost') || l === 'dragging true')).toEqual([]);
  });

  it('tells the partner where the pointer is outside, that it came back, and where it was let go', () => {
    const w = fakeWindow();
    w.gesture.down('s1', { clientX: 10, clientY: 10, button: 0 });
    expect(w.log[0]).toBe('refresh');
    w.gesture.move({ clientX: 900, clientY: 200 });
    w.gesture.move({ clientX: 500, clientY: 200 });
    w.gesture.move({ clientX: 850, clientY: 100 });
    w.gesture.up({ clientX: 900, clientY: 200 });
    expect(w.actions()).toEqual(['over 3270,300', 'over none', 'over 3195,150', 'over none', 'out s1 at 3270,300']);
  });

  it('does nothing but clean up on a cancel, or a release outside without a cell', () => {
    const w = fakeWindow();
    w.gesture.down('s1', { clientX: 10, clientY: 10, button: 0 });
    w.gesture.move({ clientX: 100, clientY: 50 });
    w.gesture.cancel();
    w.gesture.up({ clientX: 100, clientY: 200 });
    expect(w.actions()).toEqual([]);
    expect(w.log.slice(-3)).toEqual(['dragging false', 'no ghost', 'clear']);
  });

  it('takes a keyboard activation (click count 0) as a click, a mouse click not', () => {
    const w = fakeWindow();
    w.gesture.keyboardClick('s1', 1);
    w.gesture.keyboardClick('s2', 0);
    expect(w.actions()).toEqual(['click s2']);
  });
});

describe('window origin', () => {
  it('maps a client point of "second" at (1920, 0), scale 1.5, to the desktop and back', async () => {
    const origin = new WindowOrigin(true, { position: async () => ({ x: 1920, y: 0 }), scale: async () => 1.5 }, false);
    await origin.refresh();
    expect(origin.toScreen(100, 200)).toEqual({ x: 2070, y: 300 });
    expect(origin.toClient({ x: 2070, y: 300 })).toEqual({ x: 100, y: 200 });
  });

  it('divides by the scale on a Mac and keeps the last origin when the query fails', async () => {
    expect(originFromHost({ x: 3000, y: 200 }, 2, true)).toEqual({ x: 1500, y: 100, scale: 1 });
    let fail = false;
    const origin = new WindowOrigin(
      true,
      {
        position: async () => {
          if (fail) throw new Error('gone');
          return { x: 10, y: 20 };
        },
        scale: async () => 2,
      },
      false,
    );
    await origin.refresh();
    fail = true;
    await origin.refresh();
    expect(origin.current).toEqual({ x: 10, y: 20, scale: 2 });
  });
});
