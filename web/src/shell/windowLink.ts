// The link between the pages of the program's windows: the page's window
// identity, the message envelope and its acceptance rule.
import { emit, inShell, listen, windowLabel } from './bridge';

export type LinkMessage = { type: string; [field: string]: unknown };

export interface LinkEnvelope {
  from: string;
  pair: number;
  message: LinkMessage;
}

/** Types every window accepts from every pair. */
export const crossPairTypes = new Set(['hidden', 'hidden?', 'measured', 'feedback?', 'feedback!']);

const query = typeof location !== 'undefined' ? new URLSearchParams(location.search) : new URLSearchParams();

/** The pair of a window label: "p<digits>" with an optional "-second", else 0. */
export function pairOfLabel(label: string): number {
  const m = /^p([0-9]+)(-second)?$/.exec(label);
  return m ? Number(m[1]) : 0;
}

export const label = windowLabel;
export const pairNumber: number = inShell ? pairOfLabel(windowLabel) : Number(query.get('pair') ?? 0) || 0;
export const instanceId = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
export const isMainWindow = (): boolean => (inShell ? windowLabel === 'main' : query.get('window') !== 'second');

/** Whether a page with this identity takes the envelope. */
export function acceptsLink(envelope: unknown, self: { instanceId: string; pairNumber: number }): envelope is LinkEnvelope {
  if (!envelope || typeof envelope !== 'object') return false;
  const e = envelope as Partial<LinkEnvelope>;
  if (!e.message || typeof e.message !== 'object') return false;
  if (e.from === self.instanceId) return false;
  return e.pair === self.pairNumber || crossPairTypes.has(String(e.message.type));
}

const channel: BroadcastChannel | null =
  !inShell && typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel('qmx-link') : null;

export function sendLink(message: LinkMessage): void {
  const envelope: LinkEnvelope = { from: instanceId, pair: pairNumber, message };
  try {
    if (inShell) {
      emit('qmx-link', envelope).catch(() => {});
    } else {
      channel?.postMessage(envelope);
    }
  } catch {
    // a link message that cannot go is lost
  }
}

export function listenLink(handler: (message: LinkMessage) => void): { ready: Promise<void>; stop: () => void } {
  const self = { instanceId, pairNumber };
  const deliver = (envelope: unknown) => {
    if (acceptsLink(envelope, self)) handler(envelope.message);
  };
  if (inShell) {
    const registered = listen('qmx-link', (e) => deliver(e.payload));
    return {
      ready: registered.then(() => undefined),
      stop: () => void registered.then((unlisten) => unlisten()),
    };
  }
  const onMessage = (e: MessageEvent) => deliver(e.data);
  channel?.addEventListener('message', onMessage);
  return { ready: Promise.resolve(), stop: () => channel?.removeEventListener('message', onMessage) };
}

if (!inShell && typeof window !== 'undefined') {
  window.addEventListener('pagehide', () => sendLink({ type: 'bye' }));
}

// Automation (the end-to-end tests) reaches the link here, as the page itself would.
if (typeof window !== 'undefined') {
  (window as unknown as { __qmxLink: unknown }).__qmxLink = { sendLink, listenLink, pairNumber, instanceId };
}
