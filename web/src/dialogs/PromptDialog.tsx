// The page's one way to ask the user something: a line of text, a number,
// a confirmation, or a choice among a few answers. Every way of leaving it
// answers exactly once (`resolve` first, then `onClose`): Cancel, Escape and
// a press beside the dialog answer nothing.

import { useCallback, useRef, useState } from 'react';
import type { FormEvent, MouseEvent } from 'react';
import { useEscapeStops } from './escapeStops';
import '../styles/viewer.css';

export interface PromptChoice {
  value: string;
  label: string;
}

export interface PromptRequest {
  /** The question, or the label of the text field. */
  label: string;
  /** Starting text of the field. */
  initial: string;
  /** The field asks for a number (decimal keyboard on touch devices). */
  numeric?: boolean;
  /** The field takes a password: what is typed is not shown. */
  masked?: boolean;
  /** Makes the request a confirmation: the text of its accept button. */
  confirm?: string;
  /** Makes the request a choice: one button per entry, in order. */
  choices?: PromptChoice[];
  /** Receives the answer: a text, a choice's value, or undefined (cancelled). */
  resolve(answer: string | undefined): void;
}

export interface PromptDialogProps {
  request: PromptRequest;
  onClose(): void;
}

export function PromptDialog({ request, onClose }: PromptDialogProps) {
  const [text, setText] = useState(request.initial);
  const answered = useRef(false);
  const formRef = useRef<HTMLFormElement>(null);
  const asking = request.confirm !== undefined || (request.choices !== undefined && request.choices.length > 0);

  const answer = useCallback(
    (value: string | undefined) => {
      if (answered.current) return;
      answered.current = true;
      request.resolve(value);
      onClose();
    },
    [request, onClose],
  );
  const cancel = useCallback(() => answer(undefined), [answer]);
  useEscapeStops(formRef, cancel);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    answer(asking ? '' : text.trim());
  };
  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) cancel();
  };
  const choices = request.choices ?? [];

  return (
    <div className="modal-backdrop" onMouseDown={onBackdrop}>
      <form ref={formRef} className="modal" onSubmit={submit} onMouseDown={(e) => e.stopPropagation()}>
        {asking ? (
          <p className="modal-question">{request.label}</p>
        ) : (
          <label className="modal-field">
            <span>{request.label}</span>
            <input
              autoFocus
              value={text}
              type={request.masked ? 'password' : 'text'}
              autoComplete={request.masked ? 'off' : undefined}
              inputMode={request.numeric ? 'decimal' : undefined}
              onChange={(e) => setText(e.target.value)}
            />
          </label>
        )}
        <div className="modal-actions">
          <button type="button" autoFocus={request.confirm !== undefined && choices.length === 0} onClick={cancel}>
            Cancel
          </button>
          {choices.length > 0 ? (
            choices.map((choice, i) => {
              const last = i === choices.length - 1;
              return (
                <button key={choice.value} type="button" className={last ? 'on' : undefined} autoFocus={last} onClick={() => answer(choice.value)}>
                  {choice.label}
                </button>
              );
            })
          ) : request.confirm !== undefined ? (
            <button type="submit" className="danger">
              {request.confirm}
            </button>
          ) : (
            <button type="submit" className="on">
              OK
            </button>
          )}
        </div>
      </form>
    </div>
  );
}
