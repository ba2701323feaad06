// Typing a window level and width for the active image, with keys that give
// digits whatever the keyboard layout, and optionally keeping the values as
// a named W/L preset.

import { useCallback, useRef, useState } from 'react';
import type { FocusEvent, FormEvent, KeyboardEvent, MouseEvent } from 'react';
import { useEscapeStops } from './escapeStops';
import { formatWindowValue, parseWindowValue, physicalKeyChar, validWindow } from './windowValues';
import '../styles/viewer.css';

export interface WindowDialogProps {
  /** The active view's current window (from `currentWindow`). */
  initial: { ww: number; wl: number };
  /** Offer a name to keep the values as a preset. */
  canSave: boolean;
  onApply(ww: number, wl: number, name: string): void;
  onClose(): void;
}

export const presetNameMax = 40;

const typedAsIs = /^[0-9.,-]$/;

/** Puts the physical key's character into the field where the layout would type another one. */
function typeByPosition(event: KeyboardEvent<HTMLInputElement>): void {
  if (event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return;
  if (typedAsIs.test(event.key)) return;
  const char = physicalKeyChar(event.code);
  if (!char) return;
  event.preventDefault();
  const input = event.currentTarget;
  const start = input.selectionStart ?? input.value.length;
  const end = input.selectionEnd ?? start;
  input.setRangeText(char, start, end, 'end');
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

const selectAll = (event: FocusEvent<HTMLInputElement>) => event.currentTarget.select();

export function WindowDialog({ initial, canSave, onApply, onClose }: WindowDialogProps) {
  const [level, setLevel] = useState(() => formatWindowValue(initial.wl));
  const [width, setWidth] = useState(() => formatWindowValue(initial.ww));
  const [name, setName] = useState('');
  const formRef = useRef<HTMLFormElement>(null);
  const close = useCallback(() => onClose(), [onClose]);
  useEscapeStops(formRef, close);

  const wl = parseWindowValue(level);
  const ww = parseWindowValue(width);
  const valid = validWindow(ww, wl);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!valid) return;
    onApply(ww, wl, name.trim());
    onClose();
  };
  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) close();
  };

  return (
    <div className="modal-backdrop" onMouseDown={onBackdrop}>
      <form ref={formRef} className="modal window-dialog" aria-label="กำหนด W/L" onSubmit={submit} onMouseDown={(e) => e.stopPropagation()}>
        <label className="modal-field">
          <span>WL (level)</span>
          <input
            autoFocus
            value={level}
            inputMode="decimal"
            autoComplete="off"
            aria-invalid={Number.isNaN(wl)}
            onFocus={selectAll}
            onKeyDown={typeByPosition}
            onChange={(e) => setLevel(e.target.value)}
          />
        </label>
        <label className="modal-field">
          <span>WW (width)</span>
          <input
            value={width}
            inputMode="decimal"
            autoComplete="off"
            aria-invalid={Number.isNaN(ww)}
            onFocus={selectAll}
            onKeyDown={typeByPosition}
            onChange={(e) => setWidth(e.target.value)}
          />
        </label>
        {canSave && (
          <label className="modal-field">
            <span>เก็บเป็น preset ชื่อ (ไม่ใส่ = ใช้ครั้งนี้)</span>
            <input
              value={name}
              maxLength={presetNameMax}
              placeholder="เช่น Temporal bone"
              autoComplete="off"
              onChange={(e) => setName(e.target.value)}
            />
          </label>
        )}
        <div className="modal-actions">
          <button type="button" onClick={close}>
            Cancel
          </button>
          <button type="submit" className="on" disabled={!valid}>
            OK
          </button>
        </div>
      </form>
    </div>
  );
}
