// The engine's render steps that the page's modules wrap (the canvas drawing
// of stacks, the MPR texture's filling, the 3D picture's copy). Each wrapping
// goes on the object that holds the steps (the engine's implementation, where
// it keeps one), once per engine whatever the number of calls.

/** The object that holds the engine's render steps. */
export function engineImplementation<T extends object>(engine: object): T {
  return ((engine as { _implementation?: T })._implementation ?? engine) as T;
}

const installed = new WeakMap<object, Set<string>>();

/**
 * Runs `install` on the engine's implementation the first time it is called
 * with this `key` for it, if the implementation has a method for each name in
 * `needs` (an engine without them is left as it is).
 */
export function hookEngineOnce<T extends object>(engine: object, key: string, needs: string[], install: (implementation: T) => void): void {
  const implementation = engineImplementation<T>(engine);
  const keys = installed.get(implementation) ?? new Set<string>();
  if (keys.has(key) || needs.some((name) => typeof (implementation as Record<string, unknown>)[name] !== 'function')) return;
  keys.add(key);
  installed.set(implementation, keys);
  install(implementation);
}
