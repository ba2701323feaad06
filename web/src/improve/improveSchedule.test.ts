import { afterEach, describe, expect, it, vi } from 'vitest';

// The send schedule and the listener of a page, per window label.
async function clientIn(label: string, listenFails = false) {
  vi.resetModules();
  const invoked: string[] = [];
  const unlistened: string[] = [];
  vi.doMock('../shell/bridge', () => ({
    inShell: true,
    windowLabel: label,
    invoke: (command: string) => {
      invoked.push(command);
      return command === 'improve_status' ? Promise.resolve({ on: true }) : Promise.resolve(null);
    },
    listen: (event: string) =>
      listenFails ? Promise.reject(new Error('no host')) : Promise.resolve(() => void unlistened.push(event)),
  }));
  const client = await import('./improveClient');
  return { client, invoked, unlistened };
}

afterEach(() => {
  vi.useRealTimers();
  vi.doUnmock('../shell/bridge');
});

describe('startImprove', () => {
  it('in the main window sends 30 s after start and then every 24 h, until stopped', async () => {
    vi.useFakeTimers();
    const { client, invoked, unlistened } = await clientIn('main');
    const stop = client.startImprove();
    const sends = () => invoked.filter((c) => c === 'improve_send').length;
    await vi.advanceTimersByTimeAsync(29_999);
    expect(sends()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sends()).toBe(1);
    await vi.advanceTimersByTimeAsync(86_400_000 - 30_000);
    expect(sends()).toBe(2);
    await vi.advanceTimersByTimeAsync(86_400_000);
    expect(sends()).toBe(3);
    stop();
    await vi.advanceTimersByTimeAsync(3 * 86_400_000);
    expect(sends()).toBe(3);
    expect(unlistened).toEqual(['qmx-improve']);
    expect(client.currentImproveStatus()).toEqual({ on: true });
  });

  it.each(['second', 'p1', 'p1-second'])('in the window %s never sends', async (label) => {
    vi.useFakeTimers();
    const { client, invoked } = await clientIn(label);
    client.startImprove();
    await vi.advanceTimersByTimeAsync(2 * 86_400_000);
    expect(invoked).toEqual(['improve_status']);
  });

  it('ignores a listener that cannot be installed', async () => {
    const rejections: unknown[] = [];
    const onRejection = (reason: unknown) => void rejections.push(reason);
    process.on('unhandledRejection', onRejection);
    try {
      const { client } = await clientIn('main', true);
      const stop = client.startImprove();
      stop();
      await new Promise((r) => setTimeout(r, 20));
      expect(rejections).toEqual([]);
    } finally {
      process.off('unhandledRejection', onRejection);
    }
  });
});
