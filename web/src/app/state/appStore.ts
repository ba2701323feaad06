// The one owner of a window's viewer state. `state` is always the latest
// shown state: flows that resume after an await read it here, never a value
// captured when they began. React subscribes to it.

import { initialHeldState } from './appState';
import type { HeldState, ShownState } from './appState';

export type StatePatch = Partial<ShownState> | ((current: ShownState) => Partial<ShownState>);

export class AppStore {
  private shown: ShownState;
  readonly held: HeldState = initialHeldState();
  private readonly listeners = new Set<() => void>();

  constructor(initial: ShownState) {
    this.shown = initial;
  }

  get state(): ShownState {
    return this.shown;
  }

  set(patch: StatePatch): void {
    const changes = typeof patch === 'function' ? patch(this.shown) : patch;
    this.shown = { ...this.shown, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): ShownState => this.shown;
}
