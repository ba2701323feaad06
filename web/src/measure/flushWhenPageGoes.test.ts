// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { invoke } from '../shell/bridge';
import { flushWhenPageGoes } from './flushWhenPageGoes';

describe('pending saves when the page goes', () => {
  it('are written when the page hides or unloads and before it quits, restarts or installs an update', async () => {
    const flush = vi.fn();
    const stop = flushWhenPageGoes(flush);
    window.dispatchEvent(new Event('pagehide'));
    window.dispatchEvent(new Event('beforeunload'));
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    expect(flush).toHaveBeenCalledTimes(3);
    for (const command of ['quit_app', 'restart_app', 'update_install', 'open_folder']) await invoke(command).catch(() => {});
    expect(flush).toHaveBeenCalledTimes(6);
    stop();
    window.dispatchEvent(new Event('pagehide'));
    expect(flush).toHaveBeenCalledTimes(6);
  });
});
