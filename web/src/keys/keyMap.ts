// The viewer's keyboard map. Keys are matched by the physical key (`KeyS`,
// `Digit1`, `F12`), not by the character typed, so the map works the same
// with a Thai keyboard layout. The order of the checks matters: view keys
// first (also in text fields), then tool letters and preset digits before
// the fixed keys, so a tool given a fixed key's letter takes it.

import { utilities as coreUtilities } from '@cornerstonejs/core';
import type { Types } from '@cornerstonejs/core';
import { flipView, invertView, resetView, rotateView } from '../viewport/viewOps';
import { zoomOneToOne } from '../viewport/zoomPan';

type Viewport = Types.IStackViewport;

export type ViewAction = 'text' | 'measurements' | 'overlays' | 'patient' | 'lines' | 'tags';

/** What the application gives the map to act with. */
export interface ShortcutActions {
  selectTool(id: string): void;
  /** Runs the function on the active cell's viewport when it holds images; true when it ran. */
  withImage(run: (viewport: Viewport) => void): boolean;
  deleteMeasurement(): void;
  applyPreset(digit: number): boolean;
  toggleCine(): boolean;
  toggleSidebar(): boolean;
  stepSeries(step: 1 | -1): boolean;
  view(action: ViewAction): void;
  askWindow(): boolean;
  /**
   * Escape while MPR is shown: ends a measurement being drawn in a plane,
   * else closes MPR. False when MPR is not shown.
   */
  escapeMpr(): boolean;
}

/** What the map reads besides the actions: tool letters, the default tool, hidden names. */
export interface KeyEnvironment {
  toolOfKeyCode(code: string): string | undefined;
  defaultTool(): string;
  toggleHideNames(): void;
  /** The viewport a key acts on becomes the one whose scrolling and camera the paired window follows. */
  touched(viewport: Viewport): void;
}

export type KeyEvent = Pick<KeyboardEvent, 'code' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey' | 'repeat' | 'target'>;

/** The view key of an event (step one of the map), or null. */
export function viewKeyOf(e: KeyEvent): ViewAction | null {
  if (e.metaKey) return null;
  if (e.code === 'F12') {
    if (e.ctrlKey && e.shiftKey && !e.altKey) return 'overlays';
    if (e.ctrlKey && !e.altKey) return 'lines';
    if (e.shiftKey && !e.ctrlKey && !e.altKey) return 'patient';
    if (e.altKey && !e.ctrlKey && !e.shiftKey) return 'measurements';
    if (!e.ctrlKey && !e.altKey) return 'text';
    return null;
  }
  if (e.code === 'KeyT' && e.ctrlKey && e.altKey) return 'tags';
  return null;
}

/** Whether typing goes to a field (or the tag browser) rather than to the viewer. */
export function isTypingTarget(target: EventTarget | null): boolean {
  const element = target as (Element & { closest?: Element['closest'] }) | null;
  if (!element || typeof element.closest !== 'function') return false;
  return ['INPUT', 'SELECT', 'TEXTAREA'].includes(element.tagName) || element.closest('.tags-panel') !== null;
}

/** The digit of `Digit1`–`Digit9` or `Numpad1`–`Numpad9`, else undefined. */
export function presetDigitOf(code: string): number | undefined {
  const m = /^(?:Digit|Numpad)([1-9])$/.exec(code);
  return m ? Number(m[1]) : undefined;
}

const scrollBy = (delta: number) => (viewport: Viewport) => coreUtilities.scroll(viewport, { delta });

/**
 * Acts on one key-down event; gives whether the browser's default must be
 * prevented (the key was handled).
 */
export function handleShortcut(e: KeyEvent, given: ShortcutActions, env: KeyEnvironment): boolean {
  // The viewport a key acts on counts as touched, as by the mouse.
  const actions: ShortcutActions = {
    ...given,
    withImage: (run) =>
      given.withImage((viewport) => {
        env.touched(viewport);
        run(viewport);
      }),
  };
  const view = viewKeyOf(e);
  if (view) {
    if (!e.repeat) actions.view(view);
    return true;
  }
  if (e.metaKey || e.ctrlKey || e.altKey) return false;
  // Escape belongs to MPR while it is shown, wherever the focus is (a select
  // of its header too); it does not also pick the default tool there.
  if (e.code === 'Escape' && actions.escapeMpr()) return true;
  if (isTypingTarget(e.target)) return false;

  if (e.shiftKey && e.code === 'KeyZ') return actions.withImage(zoomOneToOne);
  if (e.shiftKey && e.code === 'KeyW') return actions.askWindow();
  if (!e.shiftKey) {
    const tool = env.toolOfKeyCode(e.code);
    if (tool) {
      actions.selectTool(tool);
      return true;
    }
  }
  const digit = presetDigitOf(e.code);
  if (digit !== undefined) return actions.applyPreset(digit);

  switch (e.code) {
    case 'Space':
      return actions.toggleCine();
    case 'Escape':
      actions.selectTool(env.defaultTool());
      return true;
    case 'KeyS':
      return actions.toggleSidebar();
    case 'KeyH':
      env.toggleHideNames();
      return true;
    case 'KeyI':
      return actions.withImage(invertView);
    case 'KeyR':
      return actions.withImage((v) => rotateView(v, e.shiftKey ? -90 : 90));
    case 'KeyF':
      return actions.withImage((v) => flipView(v, 'h'));
    case 'KeyV':
      return actions.withImage((v) => flipView(v, 'v'));
    case 'Home':
    case 'Digit0':
    case 'Numpad0':
      return actions.withImage(resetView);
    case 'Delete':
    case 'Backspace':
      if (!e.repeat) actions.deleteMeasurement();
      return true;
    case 'ArrowDown':
      return actions.withImage(scrollBy(1));
    case 'ArrowUp':
      return actions.withImage(scrollBy(-1));
    case 'PageDown':
      return actions.withImage(scrollBy(10));
    case 'PageUp':
      return actions.withImage(scrollBy(-10));
    case 'ArrowRight':
      return actions.stepSeries(1);
    case 'ArrowLeft':
      return actions.stepSeries(-1);
    default:
      return false;
  }
}
