// The one way the page shows a pop-up (menus, the layout picker, the
// viewport's context menu): drawn in the document's own layer above every
// panel and the image grid, fixed to the window, at a point or under the
// element it hangs from, and kept inside the window as it and the window
// change size. It closes on a press outside it and its anchor (seen before
// anything else handles the press) and on Escape.

import { useEffect, useLayoutEffect, useRef } from 'react';
import type { HTMLAttributes, ReactNode, Ref, RefObject } from 'react';
import { createPortal } from 'react-dom';
import { clampMenu, placeUnder } from './placement';
import type { Align } from './placement';

export interface PopupProps extends Omit<HTMLAttributes<HTMLDivElement>, 'style'> {
  /** The element the pop-up hangs from; presses on it are the anchor's own. */
  anchor?: RefObject<HTMLElement | null>;
  /** The point it opens at, when it hangs from no element. */
  at?: { x: number; y: number };
  align?: Align;
  onClose(): void;
  ref?: Ref<HTMLDivElement>;
  children: ReactNode;
}

const windowSize = () => ({ width: window.innerWidth, height: window.innerHeight });

function place(element: HTMLElement, anchor: HTMLElement | null | undefined, at: { x: number; y: number } | undefined, align: Align): void {
  // measured at the window's corner, so that no window edge narrows it
  element.style.maxHeight = '';
  element.style.left = '0px';
  element.style.top = '0px';
  const { width, height } = element.getBoundingClientRect();
  const spot = anchor
    ? placeUnder(anchor.getBoundingClientRect(), { width, height }, windowSize(), align)
    : clampMenu(at ?? { x: 0, y: 0 }, { width, height }, windowSize());
  element.style.left = `${spot.x}px`;
  element.style.top = `${spot.y}px`;
  if ('maxHeight' in spot && spot.maxHeight !== undefined) element.style.maxHeight = `${spot.maxHeight}px`;
}

export function Popup({ anchor, at, align = 'start', onClose, ref, children, ...rest }: PopupProps) {
  const element = useRef<HTMLDivElement | null>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  const setRef = (node: HTMLDivElement | null) => {
    element.current = node;
    if (typeof ref === 'function') ref(node);
    else if (ref) ref.current = node;
  };

  // Placed before it is painted, and again whenever it or the window changes size.
  useLayoutEffect(() => {
    const node = element.current;
    if (!node) return;
    const again = () => place(node, anchor?.current, at, align);
    again();
    const sizes = typeof ResizeObserver === 'function' ? new ResizeObserver(again) : undefined;
    sizes?.observe(node);
    window.addEventListener('resize', again);
    return () => {
      sizes?.disconnect();
      window.removeEventListener('resize', again);
    };
  }, [anchor, at?.x, at?.y, align]);

  useEffect(() => {
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (element.current?.contains(target) === true || anchor?.current?.contains(target) === true);
    const press = (e: Event) => {
      if (!inside(e.target)) latestClose.current();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latestClose.current();
    };
    // A press may come as a pointer or a mouse event (a handler can cancel the mouse one).
    window.addEventListener('pointerdown', press, true);
    window.addEventListener('mousedown', press, true);
    window.addEventListener('keydown', key);
    return () => {
      window.removeEventListener('pointerdown', press, true);
      window.removeEventListener('mousedown', press, true);
      window.removeEventListener('keydown', key);
    };
  }, [anchor]);

  return createPortal(
    <div ref={setRef} {...rest}>
      {children}
    </div>,
    document.body,
  );
}
