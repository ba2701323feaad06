import { describe, expect, it } from 'vitest';
import { switchOffAntialias, withoutAntialias } from './antialias';
import { decodeWorkerCount } from './constants';
import { raiseSamplerPrecision, withHighpSamplers } from './shaderPrecision';

describe('decode workers', () => {
  it.each([
    [undefined, 1],
    [0, 1],
    [1, 1],
    [2, 1],
    [3, 1],
    [4, 2],
    [7, 3],
    [8, 4],
    [16, 4],
    [64, 4],
  ])('hardware concurrency %s gives %i workers', (threads, workers) => {
    expect(decodeWorkerCount(threads)).toBe(workers);
  });
});

describe('antialias off', () => {
  function recorder() {
    const calls: unknown[][] = [];
    const getContext = function (this: unknown, ...args: unknown[]) {
      calls.push([this, ...args]);
      return 'context';
    };
    return { calls, getContext };
  }

  it.each(['webgl', 'webgl2', 'experimental-webgl'])('adds antialias false to a %s request and keeps the options', (type) => {
    const { calls, getContext } = recorder();
    const wrapped = withoutAntialias(getContext);
    const canvas = {};
    expect(wrapped.call(canvas, type, { preserveDrawingBuffer: true, antialias: true })).toBe('context');
    expect(calls).toEqual([[canvas, type, { preserveDrawingBuffer: true, antialias: false }]]);
    wrapped.call(canvas, type);
    expect(calls[1]).toEqual([canvas, type, { antialias: false }]);
  });

  it('passes other context types on unchanged', () => {
    const { calls, getContext } = recorder();
    const wrapped = withoutAntialias(getContext);
    const options = { willReadFrequently: true };
    wrapped.call(null, '2d', options);
    wrapped.call(null, 'bitmaprenderer');
    expect(calls).toEqual([
      [null, '2d', options],
      [null, 'bitmaprenderer'],
    ]);
  });

  it('wraps the canvas and offscreen canvas types once, and skips a missing type', () => {
    const canvasProto = recorder();
    const offscreenProto = recorder();
    class Canvas {}
    class Offscreen {}
    (Canvas.prototype as unknown as { getContext: unknown }).getContext = canvasProto.getContext;
    (Offscreen.prototype as unknown as { getContext: unknown }).getContext = offscreenProto.getContext;
    const scope = { HTMLCanvasElement: Canvas, OffscreenCanvas: Offscreen } as unknown as Record<string, unknown>;
    switchOffAntialias(scope);
    switchOffAntialias(scope);
    const c = new Canvas() as { getContext(type: string, o?: unknown): unknown };
    c.getContext('webgl2', {});
    new (Offscreen as unknown as new () => { getContext(type: string): unknown })().getContext('webgl');
    expect(canvasProto.calls).toEqual([[c, 'webgl2', { antialias: false }]]);
    expect(offscreenProto.calls[0].slice(1)).toEqual(['webgl', { antialias: false }]);
    expect(() => switchOffAntialias({ HTMLCanvasElement: Canvas })).not.toThrow();
  });
});

describe('full-precision texture reads', () => {
  it.each([
    ['after the version line', '#version 300 es\nprecision highp float;\nuniform sampler2D t;', '#version 300 es\nprecision highp sampler2D;\nprecision highp float;\nuniform sampler2D t;'],
    ['first, without a version line', 'precision mediump float;\nvoid main(){}', 'precision highp sampler2D;\nprecision mediump float;\nvoid main(){}'],
    ['not twice', '#version 300 es\nprecision highp  sampler2D ;\n', '#version 300 es\nprecision highp  sampler2D ;\n'],
    ['not over a chosen one', '#version 300 es\nprecision mediump sampler2D;\n', '#version 300 es\nprecision mediump sampler2D;\n'],
  ])('declares highp samplers %s', (_where, source, result) => {
    expect(withHighpSamplers(source)).toBe(result);
  });

  it('wraps shaderSource of both context types once', () => {
    const seen: string[] = [];
    class Gl2 {
      shaderSource(_shader: unknown, source: string) {
        seen.push(source);
      }
    }
    const scope = { WebGL2RenderingContext: Gl2 } as unknown as Record<string, unknown>;
    raiseSamplerPrecision(scope);
    raiseSamplerPrecision(scope);
    new Gl2().shaderSource(null, '#version 300 es\nvoid main(){}');
    expect(seen).toEqual(['#version 300 es\nprecision highp sampler2D;\nvoid main(){}']);
  });
});
