// Where the context menu goes and where the arrow keys move the focus.

export const menuMargin = 4;

interface Size {
  width: number;
  height: number;
}

/** The pointer's position moved so that the menu keeps 4 pixels inside the window. */
export function clampMenu(pos: { x: number; y: number }, menu: Size, window: Size): { x: number; y: number } {
  return {
    x: Math.max(menuMargin, Math.min(pos.x, window.width - menu.width - menuMargin)),
    y: Math.max(menuMargin, Math.min(pos.y, window.height - menu.height - menuMargin)),
  };
}

/**
 * The button to focus after Down (+1) or Up (−1), from the focused one
 * (−1 for none): round from the last to the first and back; Up with none
 * focused goes to the last.
 */
export function nextFocus(current: number, count: number, step: 1 | -1): number {
  if (count === 0) return -1;
  if (current < 0) return step === 1 ? 0 : count - 1;
  return (current + step + count) % count;
}
