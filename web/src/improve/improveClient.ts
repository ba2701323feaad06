// The page's statistics client: the current status, the statistics and
// feedback commands, the small counting functions other modules call, error
// reporting and the main window's send schedule. Counts go out only while
// the status says on; the native side checks again.
import { useSyncExternalStore } from 'react';
import { inShell, invoke, listen, windowLabel } from '../shell/bridge';
import { appVersion, improveMock } from './improveMock';
import type { ImproveStatus, UsageReport } from './types';

export { appVersion };
export type { ImproveStatus, UsageReport };

export const improveSendDelay = 30_000;
export const improveSendInterval = 86_400_000;
export const examModalities = ['CT', 'MR', 'CR', 'DX', 'US', 'XA', 'RF', 'MG', 'NM', 'PT', 'SC', 'OT'];
export const feedbackMaxLength = 2000;
export const privacyPagePath = '/PRIVACY.html';
export const platformNames: Record<string, string> = {
  'windows-x64': 'Windows',
  'windows-arm64': 'Windows (ARM)',
  'mac-x64': 'Mac (Intel)',
  'mac-arm64': 'Mac (Apple)',
  'linux-x64': 'Linux',
};

let current: ImproveStatus | null = null;
const listeners = new Set<() => void>();
const lastFail = new Map<string, number>();
let loadTimer: { from: string; t0: number } | null = null;

export function setImproveStatus(status: ImproveStatus): ImproveStatus {
  current = status;
  for (const l of [...listeners]) l();
  return status;
}

export function currentImproveStatus(): ImproveStatus | null {
  return current;
}

export function useImproveStatus(): ImproveStatus | null {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => current,
  );
}

export function isMainWindow(): boolean {
  if (inShell) return windowLabel === 'main';
  return new URLSearchParams(location.search).get('window') !== 'second';
}

async function call<T>(command: string, args: Record<string, unknown>, mock: () => T): Promise<T> {
  return inShell ? invoke<T>(command, args) : mock();
}

export async function markTold(): Promise<ImproveStatus> {
  return setImproveStatus(await call('improve_told', {}, improveMock.told));
}

export async function setImprove(on: boolean): Promise<ImproveStatus> {
  return setImproveStatus(await call('improve_set', { on }, () => improveMock.set(on)));
}

/** Asks for the deletion of what was sent; `refused` tells that the service turned the request down. */
export async function forgetImprove(): Promise<ImproveStatus & { refused?: boolean }> {
  const answer = await call<ImproveStatus & { refused?: boolean }>('improve_forget', {}, improveMock.forget);
  setImproveStatus(answer);
  return answer;
}

export function previewImprove(): Promise<UsageReport[]> {
  return call('improve_preview', {}, improveMock.preview);
}

export function sendFeedback(kind: string, text: string, contact: string): Promise<string> {
  return call('feedback_send', { kind, text, contact }, () => improveMock.feedback({ kind, text, contact }));
}

export function countUsage(key: string): void {
  if (!current?.on) return;
  if (inShell) {
    invoke('improve_count', { key }).catch(() => {});
  } else {
    improveMock.count(key);
  }
}

export const countUse = (feature: string) => countUsage(`use.${feature}`);
export const countOpen = (how: string) => countUsage(`open.${how}`);

export function secondsBucket(seconds: number): string {
  if (seconds < 1) return 'lt1';
  if (seconds < 3) return '1-3';
  if (seconds < 10) return '3-10';
  if (seconds < 30) return '10-30';
  return 'gt30';
}

export function countSearch(startedAt: number): void {
  countUsage(`search.${secondsBucket((performance.now() - startedAt) / 1000)}`);
}

export function sizeBucket(images: number): string {
  if (images < 100) return 'lt100';
  if (images < 500) return '100-500';
  if (images < 2000) return '500-2000';
  return 'gt2000';
}

export function countExam(study: { series: { modality: string; imageIds: unknown[] }[] }): void {
  if (!current?.on) return;
  const seen = new Set<string>();
  let images = 0;
  for (const series of study.series) {
    const m = examModalities.includes(series.modality) ? series.modality : 'other';
    if (!seen.has(m)) {
      seen.add(m);
      countUsage(`exam.${m}`);
    }
    images += series.imageIds.length;
  }
  countUsage(`size.${sizeBucket(images)}`);
}

export function countFail(what: string, now = Date.now()): void {
  const last = lastFail.get(what);
  if (last !== undefined && now - last < 10_000) return;
  lastFail.set(what, now);
  countUsage(`fail.${what}`);
}

export function startLoadTimer(from: string): void {
  loadTimer = { from, t0: performance.now() };
}

export function cancelLoadTimer(): void {
  loadTimer = null;
}

export function finishLoadTimer(): void {
  if (!loadTimer) return;
  const { from, t0 } = loadTimer;
  loadTimer = null;
  countUsage(`load.${from}.${secondsBucket((performance.now() - t0) / 1000)}`);
}

const PLACE = /\/([A-Za-z0-9_-]{1,60}\.js):([0-9]{1,7}):([0-9]{1,7})/;

/** The script place of a stack ("index-abc.js:12:34"), or "" when it has none. */
export function errorPlace(stack: unknown): string {
  if (typeof stack !== 'string') return '';
  const m = PLACE.exec(stack);
  return m ? `${m[1]}:${m[2]}:${m[3]}` : '';
}

export function reportError(error: unknown): void {
  if (!current?.on) return;
  const e = error as { name?: unknown; stack?: unknown } | null;
  const name = typeof e?.name === 'string' ? e.name : 'Error';
  const place = errorPlace(e?.stack);
  if (inShell) {
    invoke('improve_error', { name, place }).catch(() => {});
  } else {
    improveMock.error(name, place);
  }
}

export function catchErrors(): void {
  window.addEventListener('error', (event) => {
    if (event.error !== null && typeof event.error === 'object') reportError(event.error);
  });
  window.addEventListener('unhandledrejection', (event) => {
    // A module that expects a rejection (a cancelled download) marks it handled.
    if (event.defaultPrevented) return;
    if (event.reason instanceof Error) reportError(event.reason);
  });
}

export function startImprove(): () => void {
  if (!inShell) {
    setImproveStatus(improveMock.status());
    return () => {};
  }
  let stopped = false;
  invoke<ImproveStatus>('improve_status')
    .then((status) => {
      if (!stopped) setImproveStatus(status);
    })
    .catch(() => {});
  const unlisten = listen<ImproveStatus>('qmx-improve', (e) => setImproveStatus(e.payload)).catch(() => () => {});
  const timers: ReturnType<typeof setTimeout>[] = [];
  if (isMainWindow()) {
    const send = () => {
      invoke('improve_send').catch(() => {});
    };
    timers.push(setTimeout(send, improveSendDelay));
    timers.push(setInterval(send, improveSendInterval));
  }
  return () => {
    stopped = true;
    for (const t of timers) clearTimeout(t);
    void unlisten.then((u) => u());
  };
}
