// Full precision for texture reads. GLSL ES gives sampler2D a low default
// precision, and the renderer's image shader does not declare one; WebKitGTK
// (with Mesa) honours it and reads 16-bit images at half precision, which
// turns a narrow window over high values into steps of 16. Every shader
// that declares no sampler2D precision gets `precision highp sampler2D`
// after its version line.

const declaresSampler2D = /precision\s+\w+\s+sampler2D\s*;/;

export function withHighpSamplers(source: string): string {
  if (declaresSampler2D.test(source)) return source;
  if (!source.startsWith('#version')) return `precision highp sampler2D;\n${source}`;
  const lineEnd = source.indexOf('\n');
  if (lineEnd < 0) return `${source}\nprecision highp sampler2D;\n`;
  return `${source.slice(0, lineEnd + 1)}precision highp sampler2D;\n${source.slice(lineEnd + 1)}`;
}

type ShaderSource = (this: unknown, shader: unknown, source: string) => void;

const wrapped = new WeakSet<ShaderSource>();

/** Wraps `shaderSource` of the WebGL context types (where the browser has them), once. */
export function raiseSamplerPrecision(scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>): void {
  for (const name of ['WebGL2RenderingContext', 'WebGLRenderingContext']) {
    const proto = (scope[name] as { prototype?: { shaderSource?: ShaderSource } } | undefined)?.prototype;
    const original = proto?.shaderSource;
    if (!proto || typeof original !== 'function' || wrapped.has(original)) continue;
    const replacement: ShaderSource = function (this: unknown, shader, source) {
      return original.call(this, shader, typeof source === 'string' ? withHighpSamplers(source) : source);
    };
    wrapped.add(replacement);
    proto.shaderSource = replacement;
  }
}
