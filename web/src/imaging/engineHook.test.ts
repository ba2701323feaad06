// The engine's render steps are wrapped once per engine and wrapping, on the
// object that holds them, and only where the steps exist.
import { describe, expect, it } from 'vitest';
import { engineImplementation, hookEngineOnce } from './engineHook';

const render = () => 'drawn';

/** An engine that keeps its steps on an implementation, and one that holds them itself. */
function withImplementation() {
  const implementation = { render };
  return { engine: { _implementation: implementation }, implementation };
}
function holdingItsSteps() {
  const engine = { render };
  return { engine, implementation: engine };
}

describe('wrapping the engine once', () => {
  it.each([
    ['an engine that keeps an implementation', withImplementation],
    ['an engine that holds its steps itself', holdingItsSteps],
  ])('installs each wrapping once on %s, the others beside it', (_, make) => {
    const { engine, implementation } = make();
    expect(engineImplementation(engine)).toBe(implementation);
    const installs: string[] = [];
    for (let i = 0; i < 3; i++) {
      hookEngineOnce(engine, 'first', ['render'], (impl) => installs.push(`first on ${impl === implementation}`));
      hookEngineOnce(engine, 'second', ['render'], () => installs.push('second'));
    }
    expect(installs).toEqual(['first on true', 'second']);
    // another engine gets its own
    hookEngineOnce({ render }, 'first', ['render'], () => installs.push('first, other engine'));
    expect(installs).toHaveLength(3);
  });

  it('leaves an engine without the steps as it is, and wraps it once they are there', () => {
    const implementation: Record<string, unknown> = { render };
    const engine = { _implementation: implementation };
    const installs: string[] = [];
    hookEngineOnce(engine, 'copy', ['render', '_copyToOnscreenCanvas'], () => installs.push('copy'));
    expect(installs).toEqual([]);
    implementation._copyToOnscreenCanvas = () => undefined;
    hookEngineOnce(engine, 'copy', ['render', '_copyToOnscreenCanvas'], () => installs.push('copy'));
    expect(installs).toEqual(['copy']);
  });
});
