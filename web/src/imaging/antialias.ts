// WebGL without antialiasing: every request for a WebGL context (webgl,
// webgl2, experimental-webgl) gets `antialias: false` added to the caller's
// options; other context types pass unchanged.

type GetContext = (this: unknown, type: string, options?: unknown) => unknown;

interface ContextSource {
  prototype: { getContext: GetContext };
}

const wrapped = new WeakSet<GetContext>();

export function withoutAntialias(original: GetContext): GetContext {
  const replacement: GetContext = function (this: unknown, type, options) {
    if (typeof type === 'string' && type.includes('webgl')) {
      const given = options !== null && typeof options === 'object' ? options : {};
      return original.call(this, type, { ...given, antialias: false });
    }
    return arguments.length > 1 ? original.call(this, type, options) : original.call(this, type);
  };
  wrapped.add(replacement);
  return replacement;
}

/** Wraps the context method of the canvas element and of the offscreen canvas (where there is one), once. */
export function switchOffAntialias(scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>): void {
  for (const name of ['HTMLCanvasElement', 'OffscreenCanvas']) {
    const type = scope[name] as ContextSource | undefined;
    const proto = type?.prototype;
    if (!proto || typeof proto.getContext !== 'function' || wrapped.has(proto.getContext)) continue;
    proto.getContext = withoutAntialias(proto.getContext);
  }
}
