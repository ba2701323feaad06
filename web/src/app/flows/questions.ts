// The window's questions go through one dialog, one at a time: a question
// asked while another is shown waits its turn.
import type { AppCtx } from './context';

import type { PromptChoice, PromptRequest as DialogRequest } from '../../dialogs';

export type { PromptChoice };

/** A question of the window: the dialog's request, perhaps for a password. */
export interface PromptRequest extends DialogRequest {
  /** The typed text is masked (passwords). */
  masked?: boolean;
  resolve(answer?: string | null): void;
}

type Question = Omit<PromptRequest, 'resolve'>;

export function questionsFlow(ctx: AppCtx) {
  const waiting: PromptRequest[] = [];

  const showNext = () => {
    if (ctx.store.state.prompt !== null) return;
    const next = waiting.shift();
    if (next) ctx.store.set({ prompt: next });
  };

  /** The dialog of this request went away (after it answered). */
  const closed = (request: PromptRequest) => {
    if (ctx.store.state.prompt === request) ctx.store.set({ prompt: null });
    showNext();
  };

  const ask = (question: Question): Promise<string | null> =>
    new Promise((settle) => {
      let answered = false;
      const request: PromptRequest = {
        ...question,
        resolve: (answer) => {
          if (answered) return;
          answered = true;
          settle(answer ?? null);
          closed(request);
        },
      };
      waiting.push(request);
      showNext();
    });

  const askText = (label: string, initial = '', numeric = false) => ask({ label, initial, numeric });

  const askConfirm = async (label: string, confirmLabel: string) => (await ask({ label, initial: '', confirm: confirmLabel })) !== null;

  const askChoice = (label: string, choices: PromptChoice[]) => ask({ label, initial: '', choices });

  const askPassword = (label: string) => ask({ label, initial: '', masked: true });

  return { ask, askText, askConfirm, askChoice, askPassword, closed, pending: () => waiting.length };
}

export type QuestionsFlow = ReturnType<typeof questionsFlow>;
