// The bars give the keyboard back to the viewer: a button that was clicked,
// a check box that was ticked or a list that made its choice lets the focus
// go, so the viewer's keys (tool letters, I, Shift+W, preset digits) act at
// once instead of typing into the list or pressing the button again. Text
// fields keep the focus. Spread on a bar's root element: capture handlers
// run before the control's own, so a dialog that the control opens can
// still take the focus.

import type { SyntheticEvent } from 'react';

function letGo(target: EventTarget, selector: string): void {
  const control = target instanceof Element ? target.closest(selector) : null;
  if (control instanceof HTMLElement && control === document.activeElement) control.blur();
}

export const releaseFocus = {
  onClickCapture: (e: SyntheticEvent) => letGo(e.target, 'button, input[type=checkbox]'),
  onChangeCapture: (e: SyntheticEvent) => letGo(e.target, 'select'),
};
