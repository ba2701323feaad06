// The menu a right click opens on a viewport: the tool-bar tools (to put a
// tool on the left button without going to the tool bar) and the view
// commands. A pop-up at the pointer, at least 4 pixels inside the window; it
// takes the keyboard (the viewer's keys are off meanwhile) and closes on a
// press or wheel outside it, a resize or the window losing focus.

import { useEffect, useLayoutEffect, useRef } from 'react';
import type { KeyboardEvent as ReactKeyboardEvent } from 'react';
import { Icon } from '../icons/Icon';
import { toolIcon } from '../icons/iconTable';
import { usePrefs } from '../prefs/usePrefs';
import { toolKeyLabel, toolTable } from '../tools/toolTable';
import { nextFocus } from './placement';
import { Popup } from './Popup';

export interface ContextMenuProps {
  pos: { x: number; y: number };
  tool: string;
  /** Whether a tool is there to select (else its item is disabled); all are by default. */
  isToolAvailable?: (id: string) => boolean;
  onSelectTool(id: string): void;
  onInvert(): void;
  onReset(): void;
  onWindow(): void;
  onOneToOne(): void;
  onRemoveCalibration?: () => void;
  onClose(): void;
}

/** Labels that differ from the tool bar's. */
export const menuLabels: Record<string, string> = { pan: 'Pan (grab)', probe: 'Probe (HU)' };

interface CommandItem {
  label: string;
  icon: string;
  key: string;
  title?: string;
  run(): void;
}

export function ContextMenu(props: ContextMenuProps) {
  const { pos, tool, onClose } = props;
  const prefs = usePrefs();
  const menu = useRef<HTMLDivElement>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useLayoutEffect(() => menu.current?.focus(), []);

  // Besides a press outside and Escape (the pop-up's own), a wheel turn
  // outside, a resize and the window losing focus close it.
  useEffect(() => {
    const close = () => latestClose.current();
    // A wheel turn outside closes the menu and scrolls nothing.
    const wheel = (e: Event) => {
      if (menu.current && e.target instanceof Node && menu.current.contains(e.target)) return;
      e.preventDefault();
      e.stopPropagation();
      close();
    };
    window.addEventListener('wheel', wheel, { capture: true, passive: false });
    window.addEventListener('resize', close);
    window.addEventListener('blur', close);
    return () => {
      window.removeEventListener('wheel', wheel, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', close);
    };
  }, []);

  const act = (run: () => void) => {
    run();
    onClose();
  };

  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    e.stopPropagation();
    e.nativeEvent.stopImmediatePropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const buttons = [...(menu.current?.querySelectorAll<HTMLButtonElement>('button:not(:disabled)') ?? [])];
    const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
    buttons[nextFocus(current, buttons.length, e.key === 'ArrowDown' ? 1 : -1)]?.focus();
  };

  const commands: CommandItem[] = [
    { label: 'Invert', icon: 'invert', key: 'I', run: props.onInvert },
    { label: 'กำหนด W/L เอง…', icon: 'wl', key: '⇧W', run: props.onWindow },
    { label: 'Reset view', icon: 'reset', key: 'Home', run: props.onReset },
    {
      label: 'Zoom 1:1 (100%)',
      icon: 'zoom',
      key: '⇧Z',
      title: '1 pixel ของภาพ = 1 pixel ของจอ (ไม่มีการย่อขยาย)',
      run: props.onOneToOne,
    },
  ];
  if (props.onRemoveCalibration) commands.push({ label: 'Remove calibration', icon: 'calibrate', key: '', run: props.onRemoveCalibration });

  return (
    <Popup
      ref={menu}
      at={pos}
      onClose={onClose}
      className="context-menu"
      role="menu"
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onKeyUp={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {toolTable.map((t) => (
        <button
          key={t.id}
          type="button"
          role="menuitemradio"
          aria-checked={t.id === tool}
          className="menu-item"
          disabled={props.isToolAvailable ? !props.isToolAvailable(t.id) : false}
          onClick={() => act(() => props.onSelectTool(t.id))}
        >
          <Icon name={toolIcon(t.id)} />
          <span>{menuLabels[t.id] ?? t.label}</span>
          <span className="menu-key">{toolKeyLabel(t.id, prefs)}</span>
        </button>
      ))}
      <div className="menu-sep" role="separator" />
      {commands.map((c) => (
        <button key={c.label} type="button" role="menuitem" className="menu-item" title={c.title} onClick={() => act(c.run)}>
          <Icon name={c.icon} />
          <span>{c.label}</span>
          <span className="menu-key">{c.key}</span>
        </button>
      ))}
    </Popup>
  );
}
