// The one status message of the window.
import type { AppCtx } from './context';

export type StatusText = string | ((current: string) => string);

/** Several findings in one message. */
export const joinFindings = (parts: string[]) => parts.join(' · ');

export function statusFlow(ctx: AppCtx) {
  /** Replaces the message (an empty text clears it); a function gets the current text. */
  const showStatus = (text: StatusText) =>
    ctx.store.set((s) => ({ statusText: typeof text === 'function' ? text(s.statusText) : text }));
  return { showStatus };
}

export type StatusFlow = ReturnType<typeof statusFlow>;
