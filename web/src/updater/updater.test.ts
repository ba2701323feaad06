import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createUpdater, downloadStallMs, stalledText, type DownloadProgress, type UpdateInfo } from './updater';
import { updateErrorText } from './updateText';

const info: UpdateInfo = { version: '1.5.0', current: '1.4.5', notes: '', date: '2026-11-20' };

function fakeNative() {
  const calls: string[] = [];
  const answers: Record<string, () => Promise<unknown>> = {};
  let progress: (m: DownloadProgress) => void = () => {};
  const updater = createUpdater({
    inShell: true,
    invoke: (command) => {
      calls.push(command);
      return answers[command]?.() ?? new Promise(() => {});
    },
    channel: (onMessage) => {
      progress = onMessage;
      return { close() {} };
    },
    now: () => Date.now(),
    errorText: updateErrorText,
  });
  return { updater, calls, answers, progress: (m: DownloadProgress) => progress(m) };
}

beforeEach(() => void vi.useFakeTimers());
afterEach(() => void vi.useRealTimers());

describe('checks', () => {
  it('a background check keeps a found release on failure and drops it when nothing is found', async () => {
    const { updater, answers } = fakeNative();
    answers.update_check = async () => info;
    await updater.checkForUpdate({ quiet: true });
    expect(updater.getState()).toEqual({ kind: 'found', info });
    answers.update_check = async () => Promise.reject('error sending request');
    await updater.checkForUpdate({ quiet: true });
    expect(updater.getState()).toEqual({ kind: 'found', info });
    answers.update_check = async () => null;
    await updater.checkForUpdate({ quiet: true });
    expect(updater.getState()).toEqual({ kind: 'idle' });
  });

  it('a check asked by the user shows checking, latest or the mapped error', async () => {
    const { updater, answers } = fakeNative();
    answers.update_check = async () => null;
    const checking = updater.checkForUpdate();
    expect(updater.getState().kind).toBe('checking');
    await checking;
    expect(updater.getState()).toEqual({ kind: 'latest' });
    answers.update_check = async () => Promise.reject('Download request failed with status: 404');
    await updater.checkForUpdate();
    expect(updater.getState()).toEqual({ kind: 'error', message: 'ยังไม่มีไฟล์อัปเดตบน server' });
  });

  it('opens the prompt only for a release found before the deadline, asked once per page', async () => {
    const { updater, answers, calls } = fakeNative();
    answers.update_start_prompt = async () => true;
    answers.update_check = async () => info;
    const deadline = await updater.promptDeadline();
    expect(await updater.promptDeadline()).toBe(deadline);
    expect(calls.filter((c) => c === 'update_start_prompt')).toHaveLength(1);
    vi.advanceTimersByTime(15_001);
    await updater.checkForUpdate({ quiet: true, deadline });
    expect(updater.isPromptOpen()).toBe(false);
    await updater.checkForUpdate({ quiet: true, deadline: Date.now() });
    expect(updater.isPromptOpen()).toBe(true);
  });
});

describe('installing', () => {
  it('follows the progress, then restarts 1.5 s after the install finished', async () => {
    const { updater, answers, calls, progress } = fakeNative();
    answers.update_check = async () => info;
    await updater.checkForUpdate();
    let finish: () => void = () => {};
    answers.update_install = () => new Promise<void>((r) => (finish = r));
    answers.restart_app = async () => null;
    const installing = updater.installUpdate();
    expect(updater.getState()).toEqual({ kind: 'downloading', info, done: 0, total: null });
    progress({ done: 10, total: 100 });
    expect(updater.getState()).toEqual({ kind: 'downloading', info, done: 10, total: 100 });
    finish();
    await installing;
    expect(updater.getState()).toEqual({ kind: 'installed', info });
    vi.advanceTimersByTime(1_499);
    expect(calls).not.toContain('restart_app');
    vi.advanceTimersByTime(1);
    expect(calls).toContain('restart_app');
  });

  it('a download that receives nothing for 60 s ends in the error state, and Retry installs again', async () => {
    const { updater, answers, calls, progress } = fakeNative();
    answers.update_check = async () => info;
    await updater.checkForUpdate();
    const installing = updater.installUpdate();
    await vi.advanceTimersByTimeAsync(downloadStallMs - 1_000);
    progress({ done: 5, total: 100 });
    await vi.advanceTimersByTimeAsync(downloadStallMs - 1);
    expect(updater.getState().kind).toBe('downloading');
    await vi.advanceTimersByTimeAsync(1);
    await installing;
    expect(updater.getState()).toEqual({ kind: 'error', message: stalledText, info });
    // A late message of the stalled download changes nothing.
    progress({ done: 6, total: 100 });
    expect(updater.getState().kind).toBe('error');
    answers.update_install = async () => null;
    await updater.retryUpdate();
    expect(calls.filter((c) => c === 'update_install')).toHaveLength(2);
    expect(updater.getState()).toEqual({ kind: 'installed', info });
  });

  it('a failed install keeps the release with the mapped message', async () => {
    const { updater, answers } = fakeNative();
    answers.update_check = async () => info;
    await updater.checkForUpdate();
    answers.update_install = async () => Promise.reject('minisign: signature verification failed');
    await updater.installUpdate();
    expect(updater.getState()).toEqual({ kind: 'error', message: 'ไฟล์อัปเดตมีลายเซ็นไม่ถูกต้อง จึงไม่ได้ติดตั้ง', info });
  });
});
