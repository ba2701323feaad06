// The measurement store: each image's measurements and calibration in
// browser storage under its SOP Instance UID, written 300 ms after the last
// change, restored when the image is registered again, and announced to the
// other windows after each write.

import { baseImageId } from '../registry/imageIds';
import { annotationLibrary } from './annotationLibrary';
import type { Ann } from './annotationLibrary';
import { fromSavedAnnotation, toSavedAnnotation } from './convert';
import { frameKey, isSavedTool, measureKeyPrefix, parseRecord, recordText, validCalibration, withFrame } from './record';
import type { Calibration, FrameRecord, MeasureRecord } from './record';

export const saveDelayMs = 300;

const statsRefresh = 'StatsUpdated';

interface StoreState {
  sopOf: Map<string, string>;
  idsOf: Map<string, string[]>;
  pending: Set<string>;
  timer: ReturnType<typeof setTimeout> | undefined;
  suppressed: number;
  order: Map<string, number>;
  counter: number;
  restored: number;
  fullWarned: boolean;
  broadcast: (sop: string) => void;
  onFull: () => void;
  measurementsShown: () => boolean;
  stops: (() => void)[];
  uids: number;
}

const fresh = (): StoreState => ({
  sopOf: new Map(),
  idsOf: new Map(),
  pending: new Set(),
  timer: undefined,
  suppressed: 0,
  order: new Map(),
  counter: 0,
  restored: 0,
  fullWarned: false,
  broadcast: () => {},
  onFull: () => {},
  measurementsShown: () => true,
  stops: [],
  uids: 0,
});

let s = fresh();

const savable = (ann: Ann) => isSavedTool(ann.metadata.toolName) && ann.metadata.unsaved !== true && !!ann.metadata.referencedImageId;

function noteOrder(ann: Ann): void {
  const uid = ann.annotationUID;
  if (uid && isSavedTool(ann.metadata.toolName) && !s.order.has(uid)) s.order.set(uid, ++s.counter);
}

export function drawingOrderOf(uid: string | undefined): number {
  return (uid && s.order.get(uid)) || 0;
}

function schedule(imageId: string): void {
  s.pending.add(imageId);
  if (s.timer !== undefined) clearTimeout(s.timer);
  s.timer = setTimeout(flushSaves, saveDelayMs);
}

/** Listens to annotation events: drawing order, and saving 300 ms after the last change. */
export function startMeasureListeners(): () => void {
  const lib = annotationLibrary();
  const changed = (ann: Ann, changeType?: string) => {
    noteOrder(ann);
    // The library's own statistics refresh is no change of the measurement.
    if (changeType === statsRefresh) return;
    if (s.suppressed === 0 && savable(ann)) schedule(ann.metadata.referencedImageId as string);
  };
  const stops = [
    lib.listen('added', noteOrder),
    lib.listen('completed', (ann) => changed(ann)),
    lib.listen('modified', changed),
    lib.listen('removed', (ann) => {
      if (ann.annotationUID) s.order.delete(ann.annotationUID);
      if (s.suppressed === 0 && savable(ann)) schedule(ann.metadata.referencedImageId as string);
    }),
  ];
  s.stops.push(...stops);
  return () => {
    for (const stop of stops) stop();
  };
}

/** Writes every pending image now. */
export function flushSaves(): void {
  if (s.timer !== undefined) clearTimeout(s.timer);
  s.timer = undefined;
  const ids = [...s.pending];
  s.pending.clear();
  for (const id of ids) saveImage(id);
}

function saveImage(imageId: string): void {
  const lib = annotationLibrary();
  const plane = lib.plane(imageId);
  const annotations = lib
    .all()
    .filter((a) => a.metadata.referencedImageId === imageId && savable(a))
    .map((a, i) => ({ a, i, n: drawingOrderOf(a.annotationUID) }))
    .sort((x, y) => x.n - y.n || x.i - y.i)
    .flatMap(({ a }) => toSavedAnnotation(a, plane) ?? []);
  updateFrameRecord(imageId, (frame) => ({ ...frame, annotations }));
}

function storageKey(imageId: string): string | undefined {
  const sop = s.sopOf.get(baseImageId(imageId));
  return sop ? measureKeyPrefix + sop : undefined;
}

function readStored(key: string): string | null {
  try {
    return annotationLibrary().storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Numbers to 1e-6 so that a record read back and converted again compares equal. */
const comparable = (text: string | null) =>
  text === null ? null : JSON.stringify(JSON.parse(text), (_k, v) => (typeof v === 'number' ? Math.round(v * 1e6) / 1e6 : v));

function comparableStored(text: string | null): string | null {
  try {
    return comparable(text);
  } catch {
    return text;
  }
}

function updateFrameRecord(imageId: string, change: (f: FrameRecord) => FrameRecord): void {
  const key = storageKey(imageId);
  if (!key) return;
  const stored = readStored(key);
  const next = recordText(withFrame(parseRecord(stored), frameKey(imageId), change));
  // Nothing to write, and nothing to tell, when the record is what is stored.
  if (comparable(next) === comparableStored(stored)) return;
  if (!write(key, next)) return;
  s.broadcast(key.slice(measureKeyPrefix.length));
}

/** Writes (or removes) the record; a full storage tells the handler once and keeps what was stored. */
function write(key: string, text: string | null): boolean {
  const storage = annotationLibrary().storage();
  if (!storage) return false;
  try {
    if (text === null) storage.removeItem(key);
    else storage.setItem(key, text);
    return true;
  } catch {
    if (!s.fullWarned) {
      s.fullWarned = true;
      s.onFull();
    }
    return false;
  }
}

function storedRecord(sop: string): MeasureRecord {
  return parseRecord(readStored(measureKeyPrefix + sop));
}

/** Restores the stored measurements and calibrations of a SOP Instance UID onto its image ids. */
function restoreRecord(sop: string, imageIds: string[]): void {
  const record = storedRecord(sop);
  const lib = annotationLibrary();
  withSuppressed(() => {
    for (const imageId of imageIds) {
      const frame = record.frames[frameKey(imageId)];
      if (!frame || typeof frame !== 'object') continue;
      const calibration = validCalibration(frame.calibration);
      if (calibration) lib.setUserSpacing(imageId, calibration.row, calibration.column);
      const plane = lib.plane(imageId);
      if (!plane || !Array.isArray(frame.annotations)) continue;
      const frameOfReference = lib.frameOfReference(imageId);
      for (const saved of frame.annotations) {
        if (!saved || !isSavedTool(saved.toolName) || !Array.isArray(saved.points)) continue;
        const uid = `qmx-m-${Date.now().toString(36)}-${++s.uids}`;
        s.order.set(uid, ++s.counter);
        const ann = fromSavedAnnotation(saved, imageId, plane, frameOfReference, uid);
        lib.add(ann, frameOfReference);
        if (!s.measurementsShown()) lib.setVisible(uid, false);
        s.restored++;
      }
    }
  });
}

function withSuppressed(fn: () => void): void {
  s.suppressed++;
  try {
    fn();
  } finally {
    s.suppressed--;
  }
}

/** Links an image's base id to its SOP Instance UID and frame ids, and restores what is stored for it. */
export function registerMeasuredImage(baseId: string, sop: string, imageIds: string[]): void {
  s.sopOf.set(baseId, sop);
  s.idsOf.set(baseId, [...imageIds]);
  restoreRecord(sop, imageIds);
}

/** Reloads a SOP Instance UID's measurements after another window saved them; its image ids, or undefined. */
export function restoreMeasurementsOf(sop: string): string[] | undefined {
  const imageIds = [...s.sopOf].filter(([, uid]) => uid === sop).flatMap(([base]) => s.idsOf.get(base) ?? []);
  if (imageIds.length === 0) return undefined;
  flushSaves();
  const ids = new Set(imageIds);
  const lib = annotationLibrary();
  withSuppressed(() => {
    for (const ann of lib.all()) {
      if (ann.annotationUID && isSavedTool(ann.metadata.toolName) && ids.has(ann.metadata.referencedImageId ?? '')) lib.remove(ann.annotationUID);
    }
  });
  for (const [base, uid] of s.sopOf) if (uid === sop) restoreRecord(sop, s.idsOf.get(base) ?? []);
  s.restored = 0;
  return imageIds;
}

export function takeRestoredCount(): number {
  const n = s.restored;
  s.restored = 0;
  return n;
}

/** Runs `fn` without saving what it changes (pending saves are written first). */
export function withoutSaving(fn: () => void): void {
  flushSaves();
  withSuppressed(fn);
}

export function forgetMeasuredImages(baseIds: string[]): void {
  flushSaves();
  for (const id of baseIds) {
    s.sopOf.delete(id);
    s.idsOf.delete(id);
  }
}

export function clearMeasuredImages(): void {
  flushSaves();
  s.sopOf.clear();
  s.idsOf.clear();
}

/** The SOP Instance UID an image id was registered with. */
export function sopOfImage(imageId: string): string | undefined {
  return s.sopOf.get(baseImageId(imageId));
}

export function storeCalibration(imageId: string, row: number, column: number): void {
  updateFrameRecord(imageId, (f) => ({ ...f, calibration: { row, column } }));
}

export function dropStoredCalibration(imageId: string): void {
  updateFrameRecord(imageId, ({ calibration: _, ...f }) => f);
}

export function storedCalibration(imageId: string): Calibration | undefined {
  const sop = s.sopOf.get(baseImageId(imageId));
  if (!sop) return undefined;
  return validCalibration(storedRecord(sop).frames[frameKey(imageId)]?.calibration);
}

export function setMeasuredBroadcast(fn: ((sop: string) => void) | null): void {
  s.broadcast = fn ?? (() => {});
}

export function setMeasureStoreFullHandler(fn: (() => void) | null): void {
  s.onFull = fn ?? (() => {});
}

/** Where the store learns whether measurements are shown (restored ones are hidden when not). */
export function setMeasurementsShownSource(fn: () => boolean): void {
  s.measurementsShown = fn;
}

/** Everything forgotten, listeners stopped (tests). */
export function resetMeasureStore(): void {
  if (s.timer !== undefined) clearTimeout(s.timer);
  for (const stop of s.stops) stop();
  s = fresh();
}

export const storeFullText = 'บันทึกเส้นวัดลงเครื่องไม่ได้ (พื้นที่เก็บเต็ม): เส้นวัดใหม่จะอยู่แค่รอบนี้ ปิดโปรแกรมแล้วหาย';

/** The application's two hooks of the store: tell the other windows after a save; warn of a full storage. Gives the uninstall. */
export function connectMeasureStore(sendMeasured: (sop: string) => void, warn: (text: string) => void): () => void {
  setMeasuredBroadcast(sendMeasured);
  setMeasureStoreFullHandler(() => warn(storeFullText));
  // The paired window's `measured` message can arrive before its write is
  // visible in this window's storage; the storage event comes once it is.
  const onStorage = (event: StorageEvent) => {
    if (event.key?.startsWith(measureKeyPrefix)) restoreMeasurementsOf(event.key.slice(measureKeyPrefix.length));
  };
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener('storage', onStorage);
    setMeasuredBroadcast(null);
    setMeasureStoreFullHandler(null);
  };
}
