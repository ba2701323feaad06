// Where a pop-up goes (at a point, or under the element it hangs from) and
// where the arrow keys move the focus in a menu.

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

/** An element's box in window coordinates (a `DOMRect` will do). */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Which edge of the anchor the pop-up lines up with. */
export type Align = 'start' | 'end';

/** The gap between an anchor and the pop-up that hangs from it. */
export const anchorGap = 4;

/**
 * Where a pop-up hanging from an anchor goes: below it, or above it when it
 * fits only there; its left edge under the anchor's left edge (its right
 * edge under the anchor's right edge for `end`); always 4 pixels inside the
 * window. One taller than the window gets the window's height (`maxHeight`)
 * and scrolls.
 */
export function placeUnder(anchor: Box, menu: Size, window: Size, align: Align): { x: number; y: number; maxHeight?: number } {
  const room = window.height - 2 * menuMargin;
  const height = Math.min(menu.height, room);
  const below = anchor.bottom + anchorGap;
  const above = anchor.top - anchorGap - height;
  const fitsBelow = below + height <= window.height - menuMargin;
  const y = fitsBelow || above < menuMargin ? below : above;
  const x = align === 'start' ? anchor.left : anchor.right - menu.width;
  const at = clampMenu({ x, y }, { width: menu.width, height }, window);
  return menu.height > room ? { ...at, maxHeight: room } : at;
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
