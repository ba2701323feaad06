import { afterEach, describe, expect, it } from 'vitest';
import { forwarding, hookSet } from './hookSet';
import { imagingHooks, resetImagingHooks, setImagingHooks, startImagingHooks } from '../imaging/imagingHooks';
import { registryHooks, resetRegistryHooks, setRegistryHooks } from '../registry/registryHooks';
import { resetViewerServices, setViewerServices, viewerServices } from '../viewport/viewerServices';

interface Parts {
  notify(what: string): void;
  answer(): string;
}

describe('installable hook sets', () => {
  const calls: string[] = [];
  const set = () => hookSet<Parts>({ notify() {}, answer: () => 'default' }, ['notify']);

  afterEach(() => {
    calls.length = 0;
    resetImagingHooks();
    resetRegistryHooks();
    resetViewerServices();
  });

  it('calls every installed part of a combined function, in order, and takes out only the uninstalled one', () => {
    const hooks = set();
    const removeA = hooks.install({ notify: (w) => calls.push(`a ${w}`) });
    hooks.install({ notify: (w) => calls.push(`b ${w}`) });
    hooks.current().notify('one');
    removeA();
    hooks.current().notify('two');
    expect(calls).toEqual(['a one', 'b one', 'b two']);
  });

  it('gives the latest provider of another function, and the earlier one again after its uninstall', () => {
    const hooks = set();
    hooks.install({ answer: () => 'first' });
    const removeSecond = hooks.install({ answer: () => 'second' });
    hooks.install({ notify() {} });
    expect(hooks.current().answer()).toBe('second');
    removeSecond();
    expect(hooks.current().answer()).toBe('first');
    hooks.reset();
    expect(hooks.current().answer()).toBe('default');
  });

  it('forwards a held object to the functions in force', () => {
    const hooks = set();
    const held = forwarding(hooks, ['notify', 'answer']);
    expect(held.answer()).toBe('default');
    const remove = hooks.install({ answer: () => 'installed' });
    expect(held.answer()).toBe('installed');
    remove();
    expect(held.answer()).toBe('default');
  });

  it('runs the tool set-up of both modules that installed one; a late part registers at once', () => {
    setImagingHooks({ registerTools: () => calls.push('tools'), setupStackTools: () => calls.push('tools group') });
    setImagingHooks({ registerTools: () => calls.push('measure'), setupStackTools: () => calls.push('measure group') });
    startImagingHooks();
    imagingHooks().setupStackTools({} as never);
    setImagingHooks({ registerTools: () => calls.push('late'), startMeasurementListeners: () => calls.push('late listeners') });
    expect(calls).toEqual(['tools', 'measure', 'tools group', 'measure group', 'late', 'late listeners']);
  });

  it('tells every registry listener; the viewer services of one module survive another installing', () => {
    setRegistryHooks({ clearMeasurementLinks: () => calls.push('store') });
    setRegistryHooks({ clearMeasurementLinks: () => calls.push('calibration') });
    registryHooks().clearMeasurementLinks();
    expect(calls).toEqual(['store', 'calibration']);

    setViewerServices({ displayScale: () => 2 });
    const remove = setViewerServices({ isCursorTool: () => true });
    expect(viewerServices().displayScale({} as never)).toBe(2);
    remove();
    expect(viewerServices().isCursorTool()).toBe(false);
    expect(viewerServices().displayScale({} as never)).toBe(2);
  });
});
