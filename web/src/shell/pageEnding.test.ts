import { describe, expect, it, vi } from 'vitest';
import { invoke, onPageEnding } from './bridge';

describe('before the page ends', () => {
  it('runs the hooks before quitting, restarting or installing an update, not before other commands', async () => {
    const hook = vi.fn();
    const remove = onPageEnding(hook);
    for (const command of ['open_folder', 'quit_app', 'restart_app', 'update_install']) await invoke(command).catch(() => {});
    expect(hook).toHaveBeenCalledTimes(3);
    remove();
    await invoke('quit_app').catch(() => {});
    expect(hook).toHaveBeenCalledTimes(3);
  });
});
