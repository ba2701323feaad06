// The two form rows the settings tabs share: a choice list and a text field.
import { useEffect, useRef, useState } from 'react';

export interface SelectRowProps<T extends string> {
  label: string;
  hint?: string;
  value: T;
  options: readonly T[];
  text(option: T): string;
  onChange(option: T): void;
}

export function SelectRow<T extends string>({ label, hint, value, options, text, onChange }: SelectRowProps<T>) {
  return (
    <label className="settings-row">
      <span className="settings-label">
        {label}
        {hint && <small>{hint}</small>}
      </span>
      <select value={value} onChange={(e) => onChange(e.target.value as T)}>
        {options.map((option) => (
          <option key={option} value={option}>
            {text(option)}
          </option>
        ))}
      </select>
    </label>
  );
}

export interface TextRowProps {
  label: string;
  value: string;
  valid(text: string): boolean;
  placeholder?: string;
  width?: number | string;
  /**
   * Save on a committed text only: when the field is left, on Enter, when
   * the row goes away (the dialog closes), or after this pause in typing
   * (for values whose every change costs, such as the receiver's port).
   * Without it every keystroke saves.
   */
  commitAfterMs?: number;
  onSave(text: string): void;
}

/** A text field that saves every empty or valid text; an invalid one is shown but not saved. */
export function TextRow({ label, value, valid, placeholder, width, commitAfterMs, onSave }: TextRowProps) {
  const [text, setText] = useState(value);
  const invalid = text !== '' && !valid(text);
  const pause = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const saved = useRef(value);
  const commit = (next: string) => {
    clearTimeout(pause.current);
    pause.current = undefined;
    if (next === saved.current || !(next === '' || valid(next))) return;
    saved.current = next;
    onSave(next);
  };
  // A text still waiting for its pause is committed when the row goes (the
  // dialog closed by Escape or its button, which need not take the focus first).
  const pending = useRef<() => void>(() => {});
  pending.current = () => {
    if (pause.current !== undefined) commit(text);
  };
  useEffect(() => () => pending.current(), []);
  return (
    <label className="settings-row">
      <span className="settings-label">{label}</span>
      <input
        className={invalid ? 'invalid' : undefined}
        value={text}
        placeholder={placeholder}
        spellCheck={false}
        autoComplete="off"
        style={width !== undefined ? { width } : undefined}
        onChange={(e) => {
          const next = e.target.value;
          setText(next);
          if (commitAfterMs === undefined) {
            if (next === '' || valid(next)) onSave(next);
            return;
          }
          clearTimeout(pause.current);
          pause.current = setTimeout(() => commit(next), commitAfterMs);
        }}
        onBlur={commitAfterMs === undefined ? undefined : () => commit(text)}
        onKeyDown={commitAfterMs === undefined ? undefined : (e) => e.key === 'Enter' && commit(text)}
      />
    </label>
  );
}
