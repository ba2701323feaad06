import { describe, expect, it } from 'vitest';
import { switchOffAntialias, withoutAntialias } from './antialias';
import { decodeWorkerCount } from './constants';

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
