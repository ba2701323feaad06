// A page-wide value with subscribers and one broadcast hook: a change made
// in this window is announced to the paired windows through the hook; a
// change that came from the link is not sent back.

type Listener = () => void;

export interface FlagStore<T> {
  get(): T;
  /** Sets the value; when it changed, notifies and (unless `fromLink`) broadcasts. */
  set(next: T, fromLink?: boolean): void;
  subscribe(listener: Listener): () => void;
  /** The function told of this window's own changes; none stops the telling. */
  setBroadcast(broadcast: ((value: T) => void) | null): void;
}

export function flagStore<T>(initial: T, same: (a: T, b: T) => boolean): FlagStore<T> {
  let value = initial;
  let broadcast: ((value: T) => void) | null = null;
  const listeners = new Set<Listener>();
  return {
    get: () => value,
    set(next, fromLink = false) {
      if (same(value, next)) return;
      value = next;
      for (const listener of [...listeners]) listener();
      if (!fromLink) broadcast?.(value);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    setBroadcast(next) {
      broadcast = next;
    },
  };
}
