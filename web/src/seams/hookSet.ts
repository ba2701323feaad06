// An installable set of functions that several page modules fill in. Each
// module installs the functions it provides and gets the function that takes
// them out again; installing one module's part never removes another's.
// A `combined` function calls every installed part's version in the order
// they were installed (notifications, set-up steps); any other function is
// the one of the latest part that provides it, else the default.

type Fn = (...args: never[]) => unknown;

export interface HookSet<T extends object> {
  /** The functions in force now. */
  current(): T;
  /** Puts a module's functions in place; gives the function that removes them. */
  install(part: Partial<T>): () => void;
  /** Back to the defaults alone (tests). */
  reset(): void;
}

export function hookSet<T extends object>(defaults: T, combined: readonly (keyof T)[] = []): HookSet<T> {
  let parts: Partial<T>[] = [];
  let effective: T = defaults;

  const rebuild = () => {
    const out = { ...defaults } as Record<keyof T, unknown>;
    const keys = new Set<keyof T>([...(Object.keys(defaults) as (keyof T)[]), ...parts.flatMap((p) => Object.keys(p) as (keyof T)[])]);
    for (const key of keys) {
      const given = parts.map((p) => p[key]).filter((f): f is NonNullable<T[keyof T]> => f !== undefined);
      if (given.length === 0) continue;
      if (combined.includes(key)) {
        const fns = given as unknown as Fn[];
        out[key] = (...args: never[]) => {
          for (const fn of fns) fn(...args);
        };
      } else {
        out[key] = given[given.length - 1];
      }
    }
    effective = out as T;
  };

  return {
    current: () => effective,
    install(part) {
      const mine = { ...part };
      parts = [...parts, mine];
      rebuild();
      return () => {
        parts = parts.filter((p) => p !== mine);
        rebuild();
      };
    },
    reset() {
      parts = [];
      effective = defaults;
    },
  };
}

/**
 * An object whose every function forwards to the set's current version, so
 * that holders of the object always reach the functions in force.
 */
export function forwarding<T extends object>(set: HookSet<T>, keys: readonly (keyof T)[]): T {
  const out = {} as Record<keyof T, unknown>;
  for (const key of keys) {
    out[key] = (...args: never[]) => (set.current()[key] as unknown as Fn)(...args);
  }
  return out as T;
}
