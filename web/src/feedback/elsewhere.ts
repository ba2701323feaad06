// The check across windows: before feedback is sent, every other window of
// the program looks for its own patients in the text. Inside the program
// the check fails closed: the send waits for an answer from every open
// window, and a window that does not answer in time blocks it.
import type { LinkMessage } from '../shell/windowLink';
import { checkPatientText, type FeedbackHit, type PatientRecord } from './patientCheck';

/** How long the other windows have to answer inside the program. */
export const elsewhereWaitMs = 2_000;
/** Without a list of windows (a plain browser) only a hit within this time counts. */
export const browserWaitMs = 600;

export type ElsewhereAnswer = { hit: FeedbackHit } | { silent: string[] } | null;

export interface ElsewhereDeps {
  sendLink(message: LinkMessage): void;
  /** This window's label ("" outside the program). */
  label: string;
  /** The labels of every open window, or null where nobody can say (a plain browser). */
  openWindows(): Promise<string[] | null>;
  /** This window's open patients. */
  patients(): PatientRecord[];
  randomId(): string;
}

interface Waiter {
  expected: Set<string> | null;
  answer(from: string, hit: FeedbackHit | null): void;
}

const isHitKind = (v: unknown): v is FeedbackHit['what'] => v === 'HN' || v === 'วันเกิด' || v === 'ชื่อ';

export function feedbackLink(deps: ElsewhereDeps) {
  const waiters = new Map<string, Waiter>();

  /** Link messages of the check: answers questions of others, collects answers to ours. */
  function handle(message: LinkMessage): void {
    if (message.type === 'feedback?' && typeof message.id === 'string' && typeof message.text === 'string') {
      const hit = checkPatientText(message.text, deps.patients());
      deps.sendLink({ type: 'feedback!', id: message.id, label: deps.label, ...(hit ?? {}) });
    } else if (message.type === 'feedback!' && typeof message.id === 'string') {
      const hit = isHitKind(message.what) ? { what: message.what, ...(typeof message.word === 'string' ? { word: message.word } : {}) } : null;
      waiters.get(message.id)?.answer(typeof message.label === 'string' ? message.label : '', hit);
    }
  }

  /** Asks every other window about the text. */
  async function askElsewhere(text: string): Promise<ElsewhereAnswer> {
    let windows: string[] | null;
    try {
      windows = await deps.openWindows();
    } catch {
      return { silent: ['?'] };
    }
    const expected = windows ? new Set(windows.filter((l) => l !== deps.label)) : null;
    if (expected && expected.size === 0) return null;
    const id = `${Date.now()}-${deps.randomId()}`;
    return new Promise<ElsewhereAnswer>((resolve) => {
      const finish = (answer: ElsewhereAnswer) => {
        clearTimeout(timer);
        waiters.delete(id);
        resolve(answer);
      };
      const timer = setTimeout(
        () => finish(expected ? { silent: [...expected] } : null),
        expected ? elsewhereWaitMs : browserWaitMs,
      );
      waiters.set(id, {
        expected,
        answer(from, hit) {
          if (hit) return finish({ hit });
          if (!expected) return;
          expected.delete(from);
          if (expected.size === 0) finish(null);
        },
      });
      deps.sendLink({ type: 'feedback?', id, text });
    });
  }

  return { handle, askElsewhere };
}

export type FeedbackLink = ReturnType<typeof feedbackLink>;
