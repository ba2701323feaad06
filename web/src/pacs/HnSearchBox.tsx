// The HN box, first in the tool bar: digits only, Enter or the PACS button
// searches the PACS for every study of the HN.

import { useRef } from 'react';
import type { FormEvent, KeyboardEvent, MouseEvent } from 'react';
import { useHideNames } from '../display';
import { IconButton } from '../toolbar/IconButton';
import { hnKeyAction, normaliseHn } from './hnInput';
import './pacs.css';

export interface HnSearchBoxProps {
  hn: string;
  onHn(hn: string): void;
  onSearch(hn: string): void;
  disabled: boolean;
}

/** Puts a digit in place of the selection, caret after it, and lets the input's own handling run. */
function typeDigit(input: HTMLInputElement, digit: string) {
  const start = input.selectionStart ?? input.value.length;
  const end = input.selectionEnd ?? input.value.length;
  const value = input.value.slice(0, start) + digit + input.value.slice(end);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, value);
  input.setSelectionRange(start + 1, start + 1);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

export function HnSearchBox({ hn, onHn, onSearch, disabled }: HnSearchBoxProps) {
  const input = useRef<HTMLInputElement>(null);
  const hidden = useHideNames();

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    const action = hnKeyAction(e);
    if (action.kind === 'default') return;
    e.preventDefault();
    if (action.kind === 'digit' && input.current) typeDigit(input.current, action.digit);
  };

  const onMouseDown = (e: MouseEvent<HTMLInputElement>) => {
    const field = e.currentTarget;
    if (e.button !== 0 || document.activeElement === field) return;
    e.preventDefault();
    field.focus();
    field.select();
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    if (hn === '') return;
    onSearch(hn);
    input.current?.blur();
  };

  return (
    <form className="group pacs-search" onSubmit={onSubmit}>
      <input
        ref={input}
        className={hidden ? 'masked' : undefined}
        value={hn}
        inputMode="numeric"
        autoComplete="off"
        spellCheck={false}
        placeholder="HN"
        aria-label="HN"
        title="ค้นหาภาพใน PACS ด้วย HN แล้วกด Enter"
        onChange={(e) => onHn(normaliseHn(e.target.value))}
        onKeyDown={onKeyDown}
        onMouseDown={onMouseDown}
      />
      <IconButton
        type="submit"
        icon="pacs"
        label="PACS"
        title="ค้นหาการตรวจทั้งหมดของ HN นี้ใน PACS (Enter)"
        disabled={disabled || hn === ''}
      />
    </form>
  );
}
