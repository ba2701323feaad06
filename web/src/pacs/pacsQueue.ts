// PACS studies as images the viewer can show: every instance of a study
// gets a `pacs:<n>` image id, the first file of each series is fetched at
// once (the others become placeholder records, fetched when looked at or in
// the background), and each download goes through the prioritised queue
// and into the page's image registry under its id.

import { baseImageId } from '../registry/imageIds';
import { isReport } from '../registry/records';
import type { ImageRecord, ReportRecord } from '../registry/records';
import { unnumbered } from '../registry/records';
import type { PacsStudy } from '../app/state/appState';
import type { BackgroundProgress } from '../app/state/appState';
import { createDownloadQueue, isPacsCancelled, PacsCancelled, pacsPriority } from './downloadQueue';
import type { PacsPriority } from './downloadQueue';
import type { PacsClient, PacsInstanceRef } from './pacsClient';

export type PacsRecord = ImageRecord | ReportRecord;

export interface LoadedPacsStudy {
  instances: ImageRecord[];
  reports: ReportRecord[];
  failedSeries: number;
}

export const notOpenableText = 'PACS ส่งไฟล์ที่เปิดไม่ได้มา (ไม่ใช่ภาพหรือ PDF)';
export const downloadFailedText = 'ดาวน์โหลดภาพไม่สำเร็จ';
export const emptyStudyText = 'PACS ไม่มีภาพในการตรวจนี้';
export const progressThrottleMs = 150;

export const isPacsImageId = (id: string): boolean => id.startsWith('pacs:');

export interface PacsQueueDeps {
  client: PacsClient;
  /** Registers a file under the id; undefined when it is not an image. */
  register(id: string, bytes: Uint8Array): Promise<ImageRecord | undefined>;
  readReport(bytes: Uint8Array): ReportRecord | undefined;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
}

export function createPacsQueue(deps: PacsQueueDeps) {
  const refs = new Map<string, PacsInstanceRef>();
  let nextPacsNumber = 0;
  const progress: BackgroundProgress = { done: 0, total: 0, failed: 0 };
  const listeners = new Set<(p: BackgroundProgress | null) => void>();
  let pending: unknown = null;
  /** Those waiting for the background download to end. */
  let idleWaiters: (() => void)[] = [];

  const download = async (id: string, started: number): Promise<PacsRecord> => {
    const ref = refs.get(id);
    if (!ref) throw new PacsCancelled();
    const cancelled = () => queue.generation() !== started || refs.get(id) !== ref;
    let bytes: Uint8Array;
    try {
      bytes = await deps.client.fetchInstance(ref);
    } catch (error) {
      // A transfer that Close All or a closed study ended is no failure,
      // whatever the native side answered for it ("ปิดภาพไปแล้ว").
      if (cancelled()) throw new PacsCancelled();
      throw error;
    }
    if (cancelled()) throw new PacsCancelled();
    const image = await deps.register(id, bytes);
    if (image) return image;
    const report = deps.readReport(bytes);
    if (report) return report;
    throw new Error(notOpenableText);
  };

  const queue = createDownloadQueue<PacsRecord>(download);

  const requestPacsImage = (id: string, priority: PacsPriority) => queue.request(baseImageId(id), priority);

  const bumpToView = (imageId: string) => {
    if (isPacsImageId(imageId)) queue.raise(baseImageId(imageId), pacsPriority.view);
  };

  const setShownOrder = (imageIds: readonly string[]) => queue.setShownOrder(imageIds.map(baseImageId).filter(isPacsImageId));

  const notify = (immediate: boolean) => {
    if (pending !== null) {
      if (!immediate) return;
      deps.clearTimer(pending);
    }
    pending = deps.setTimer(
      () => {
        pending = null;
        const shown = progress.done >= progress.total ? null : { ...progress };
        for (const listener of [...listeners]) listener(shown);
      },
      immediate ? 0 : progressThrottleMs,
    );
  };

  const onBackgroundProgress = (listener: (p: BackgroundProgress | null) => void) => {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  };

  const settleAll = <T>(promises: Promise<T>[]) => Promise.all(promises.map((p) => p.then((v) => v, () => undefined)));

  const loadPacsStudy = async (study: PacsStudy, wanted: (sopUid: string) => boolean): Promise<LoadedPacsStudy> => {
    const started = queue.generation();
    const node = deps.client.dicomNode();
    const list = await deps.client.fetchSeries(study.studyUid);
    if (queue.generation() !== started) throw new PacsCancelled();
    const date = (typeof study.date === 'string' && study.date !== '' ? study.date : '') || list.date;
    const groups: string[][] = [];
    for (const series of list.series) {
      const ids: string[] = [];
      for (const sopUid of series.sops) {
        if (!wanted(sopUid)) continue;
        const id = `pacs:${nextPacsNumber++}`;
        refs.set(id, { studyUid: study.studyUid, seriesUid: series.seriesUid, sopUid, date, node });
        ids.push(id);
      }
      if (ids.length > 0) groups.push(ids);
    }
    const firsts = await settleAll(groups.map((ids) => requestPacsImage(ids[0], pacsPriority.first)));
    if (queue.generation() !== started) throw new PacsCancelled();
    const loaded: LoadedPacsStudy = { instances: [], reports: [], failedSeries: 0 };
    for (const [g, ids] of groups.entries()) {
      const first = firsts[g];
      if (!first) {
        loaded.failedSeries += 1;
        continue;
      }
      if (isReport(first) || first.imageIds.length > 1) {
        const all = await settleAll(ids.map((id) => requestPacsImage(id, pacsPriority.first)));
        if (queue.generation() !== started) throw new PacsCancelled();
        for (const record of all) {
          if (!record) continue;
          if (isReport(record)) loaded.reports.push(record);
          else loaded.instances.push(record);
        }
        continue;
      }
      loaded.instances.push({ ...first, instanceNumber: 1 });
      ids.slice(1).forEach((id, i) => {
        const sopUID = refs.get(id)?.sopUid ?? id;
        loaded.instances.push({ ...first, sopUID, imageIds: [id], instanceNumber: i + 2 });
      });
    }
    if (loaded.instances.length === 0 && loaded.reports.length === 0) {
      throw new Error(list.series.length > 0 ? downloadFailedText : emptyStudyText);
    }
    return loaded;
  };

  const prefetchFirst = async (ids: string[], onProgress: (done: number, total: number) => void): Promise<number> => {
    const total = ids.length;
    let settled = 0;
    let failed = 0;
    onProgress(0, total);
    await Promise.all(
      ids.map((id) =>
        requestPacsImage(id, pacsPriority.first).then(
          () => onProgress(++settled, total),
          () => {
            failed += 1;
            onProgress(++settled, total);
          },
        ),
      ),
    );
    return failed;
  };

  const fetchInBackground = async (ids: string[]): Promise<number> => {
    const started = queue.generation();
    progress.total += ids.length;
    notify(false);
    let failures = 0;
    await Promise.all(
      ids.map((id) =>
        requestPacsImage(id, pacsPriority.background)
          .catch((error) => {
            if (queue.generation() === started && !isPacsCancelled(error)) failures += 1;
          })
          .then(() => {
            if (queue.generation() !== started) return;
            progress.done += 1;
            notify(progress.done >= progress.total);
          }),
      ),
    );
    if (queue.generation() !== started) throw new PacsCancelled();
    progress.failed += failures;
    if (progress.done >= progress.total) {
      Object.assign(progress, { done: 0, total: 0, failed: 0 });
      wakeIdleWaiters();
    }
    return failures;
  };

  const wakeIdleWaiters = () => {
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const wake of waiters) wake();
  };

  /** While a background download runs and some of the ids are `pacs:` ids, the moment it ends (or is cancelled). */
  const downloadsEnded = (imageIds: readonly string[]): Promise<void> | undefined => {
    if (progress.total === 0 || !imageIds.some(isPacsImageId)) return undefined;
    return new Promise<void>((resolve) => idleWaiters.push(resolve));
  };

  /** The ids in true instance-number order, or null when unknown or unchanged. */
  const pacsInstanceOrder = async (ids: string[]): Promise<string[] | null> => {
    const pacs = ids.filter(isPacsImageId);
    if (pacs.length < 2 || pacs.length !== ids.length) return null;
    const records = await settleAll(pacs.map((id) => queue.promiseOf(baseImageId(id)) ?? Promise.reject(new PacsCancelled())));
    const numbers: number[] = [];
    for (const record of records) {
      if (!record || isReport(record) || record.instanceNumber === unnumbered) return null;
      numbers.push(record.instanceNumber);
    }
    if (new Set(numbers).size !== numbers.length) return null;
    const sorted = pacs.map((id, i) => ({ id, n: numbers[i] })).sort((a, b) => a.n - b.n);
    if (sorted.every((s, i) => s.id === pacs[i])) return null;
    return sorted.map((s) => s.id);
  };

  const dropPacsImages = (ids: string[]) => {
    const bases = new Set(ids.map(baseImageId).filter(isPacsImageId));
    for (const id of bases) refs.delete(id);
    queue.drop(bases);
  };

  const resetPacsQueue = () => {
    queue.reset();
    refs.clear();
    Object.assign(progress, { done: 0, total: 0, failed: 0 });
    notify(true);
    wakeIdleWaiters();
  };

  /** The `pacs:` loader's priority for the imaging library's request type. */
  const priorityOfRequest = (options: unknown): PacsPriority => {
    const type = (options as { requestType?: unknown } | null)?.requestType;
    return type === 'interaction' ? pacsPriority.view : type === 'thumbnail' ? pacsPriority.thumbnail : pacsPriority.background;
  };

  return {
    requestPacsImage,
    bumpToView,
    setShownOrder,
    onBackgroundProgress,
    loadPacsStudy,
    prefetchFirst,
    fetchInBackground,
    downloadsEnded,
    pacsInstanceOrder,
    dropPacsImages,
    resetPacsQueue,
    priorityOfRequest,
    /** Scheduler state (tests). */
    queue,
  };
}

export type PacsQueue = ReturnType<typeof createPacsQueue>;
