// The imaging library's naturalised metadata holds a sequence of one item
// (and a person name) as the item itself made array-like: `length` 1, `[0]`
// the item, iterable. Those are own properties that a structured clone does
// not carry, so metadata naturalised in a worker names where they were and
// the page makes them array-like again on arrival.

type Path = (string | number)[];

function isArrayLikeItem(value: object): boolean {
  const own = Object.getOwnPropertyDescriptor(value, 0);
  return !Array.isArray(value) && own?.value === value && (value as { length?: unknown }).length === 1;
}

function isWalked(value: unknown): value is object {
  return typeof value === 'object' && value !== null && !(value instanceof ArrayBuffer) && !ArrayBuffer.isView(value);
}

/** Where the array-like items of naturalised metadata are, as paths of field names and list indices. */
export function arrayLikePaths(natural: object): Path[] {
  const paths: Path[] = [];
  const walk = (value: object, path: Path, depth: number) => {
    if (depth > 64) return;
    if (path.length > 0 && isArrayLikeItem(value)) paths.push(path);
    const entries: [string | number, unknown][] = Array.isArray(value) ? value.map((v, i) => [i, v]) : Object.entries(value);
    for (const [key, child] of entries) if (isWalked(child)) walk(child, [...path, key], depth + 1);
  };
  walk(natural, [], 0);
  return paths;
}

/** Makes the items at these paths array-like again, as the library's reader made them. */
export function restoreArrayLikes(natural: object, paths: Path[]): void {
  for (const path of paths) {
    let value: unknown = natural;
    for (const key of path) value = isWalked(value) ? (value as Record<string | number, unknown>)[key] : undefined;
    if (!isWalked(value) || Array.isArray(value)) continue;
    const item = value;
    Object.defineProperty(item, 'length', { value: 1, configurable: true });
    Object.defineProperty(item, 0, { value: item, writable: true, configurable: true, enumerable: false });
    Object.defineProperty(item, Symbol.iterator, {
      value: function* () {
        yield item;
      },
      configurable: true,
    });
  }
}
