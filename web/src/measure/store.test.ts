import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAnnotationLibrary } from './annotationLibrary';
import type { Ann, AnnEvent, AnnotationLibrary } from './annotationLibrary';
import { imageToWorld } from './imageCoords';
import type { Plane } from './imageCoords';
import { deleteSelectedOrNewest } from './operations';
import {
  dropStoredCalibration,
  flushSaves,
  registerMeasuredImage,
  resetMeasureStore,
  restoreMeasurementsOf,
  setMeasuredBroadcast,
  setMeasureStoreFullHandler,
  startMeasureListeners,
  storeCalibration,
  storedCalibration,
  takeRestoredCount,
  withoutSaving,
} from './store';

// Rows 2 mm apart, columns 0.5 mm apart, in an oblique plane.
const plane: Plane = { position: [5, 6, 7], rowCosines: [0, 1, 0], columnCosines: [0, 0, -1], rowSpacing: 2, columnSpacing: 0.5 };

class FakeLibrary implements AnnotationLibrary {
  anns = new Map<string, Ann>();
  selection: string[] = [];
  hidden = new Set<string>();
  spacing = new Map<string, [number, number]>();
  store = new Map<string, string>();
  writes: string[] = [];
  full = false;
  private listeners = new Map<AnnEvent, ((a: Ann, t?: string) => void)[]>();
  private n = 0;

  emit(event: AnnEvent, ann: Ann, changeType?: string) {
    for (const fn of this.listeners.get(event) ?? []) fn(ann, changeType);
  }
  /** A user draws an annotation: added, then completed. */
  draw(toolName: string, imageId: string, points: [number, number][], extra: Partial<Ann['metadata']> = {}): Ann {
    const ann: Ann = {
      annotationUID: `u${++this.n}`,
      metadata: { toolName, referencedImageId: imageId, viewPlaneNormal: [1, 0, 0], viewUp: [0, 0, 1], ...extra },
      data: { handles: { points: points.map((p) => imageToWorld(plane, p)) }, cachedStats: {} },
    };
    this.anns.set(ann.annotationUID!, ann);
    this.emit('added', ann);
    this.emit('completed', ann);
    return ann;
  }
  all = () => [...this.anns.values()];
  get = (uid: string) => this.anns.get(uid);
  add = (ann: Ann) => {
    this.anns.set(ann.annotationUID!, ann);
    this.emit('added', ann);
  };
  remove = (uid: string) => {
    const ann = this.anns.get(uid);
    this.anns.delete(uid);
    if (ann) this.emit('removed', ann);
  };
  selected = () => this.selection;
  select = (uid: string, only: boolean) => void (this.selection = only ? [uid] : [...this.selection, uid]);
  deselectAll = () => void (this.selection = []);
  setVisible = (uid: string, on: boolean) => void (on ? this.hidden.delete(uid) : this.hidden.add(uid));
  plane = () => plane;
  frameOfReference = () => 'for-1';
  setUserSpacing = (id: string, row: number, column: number) => void this.spacing.set(id, [row, column]);
  listen = (event: AnnEvent, fn: (a: Ann, t?: string) => void) => {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), fn]);
    return () => {};
  };
  storage = () => ({
    getItem: (k: string) => this.store.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (this.full) throw new Error('QuotaExceededError');
      this.writes.push(k);
      this.store.set(k, v);
    },
    removeItem: (k: string) => {
      this.writes.push(`-${k}`);
      this.store.delete(k);
    },
  });
}

let lib: FakeLibrary;
let told: string[];
const frames = ['qmx:1?frame=1', 'qmx:1?frame=2', 'qmx:1?frame=3'];
const key = 'qmx.measure:1.2.3';
const stored = () => JSON.parse(lib.store.get(key) ?? 'null');

beforeEach(() => {
  vi.useFakeTimers();
  lib = new FakeLibrary();
  setAnnotationLibrary(lib);
  resetMeasureStore();
  startMeasureListeners();
  told = [];
  setMeasuredBroadcast((sop) => told.push(sop));
});
afterEach(() => vi.useRealTimers());

describe('saving', () => {
  it('writes 300 ms after the last change, once, under the frame number, in image coordinates', () => {
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    const ann = lib.draw('Length', frames[2], [
      [10.25, 20.5],
      [30, 40],
    ]);
    vi.advanceTimersByTime(200);
    lib.emit('modified', ann, 'HandlesUpdated');
    vi.advanceTimersByTime(299);
    expect(lib.writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(lib.writes).toEqual([key]);
    expect(told).toEqual(['1.2.3']);
    const record = stored();
    expect(Object.keys(record.frames)).toEqual(['3']);
    const [saved] = record.frames['3'].annotations;
    expect(saved.toolName).toBe('Length');
    expect(saved.points[0][0]).toBeCloseTo(10.25, 9);
    expect(saved.points[0][1]).toBeCloseTo(20.5, 9);
    expect(saved.viewPlaneNormal).toEqual([1, 0, 0]);
  });

  it('ignores the library statistics refresh, other tools and unsaved lines', () => {
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    const ann = lib.draw('Length', frames[0], [[1, 1], [2, 2]]);
    flushSaves();
    lib.writes = [];
    told = [];
    lib.emit('modified', ann, 'StatsUpdated');
    lib.draw('LinkedCursor', frames[0], [[1, 1]]);
    lib.draw('Length', frames[0], [[3, 3], [4, 4]], { unsaved: true });
    vi.advanceTimersByTime(1000);
    expect(lib.writes).toEqual([]);
    expect(stored().frames['1'].annotations).toHaveLength(1);
  });

  it('writes nothing and tells no one when the record is what is stored', () => {
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    const ann = lib.draw('Angle', frames[0], [[1, 1], [2, 2], [3, 1]]);
    flushSaves();
    lib.writes = [];
    told = [];
    lib.emit('modified', ann, 'HandlesUpdated');
    vi.advanceTimersByTime(300);
    expect(lib.writes).toEqual([]);
    expect(told).toEqual([]);
  });

  it('removes the key when the last measurement goes, and overwrites a foreign version', () => {
    lib.store.set(key, JSON.stringify({ v: 2, frames: { 1: {} } }));
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    expect(lib.anns.size).toBe(0);
    const ann = lib.draw('Probe', frames[0], [[5, 5]]);
    flushSaves();
    expect(stored().v).toBe(1);
    lib.remove(ann.annotationUID!);
    flushSaves();
    expect(lib.store.has(key)).toBe(false);
  });

  it('never saves an image that was not registered, nor what leaves the screen without saving', () => {
    lib.draw('Length', 'qmx:9', [[1, 1], [2, 2]]);
    flushSaves();
    expect(lib.writes).toEqual([]);
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    const ann = lib.draw('Length', frames[0], [[1, 1], [2, 2]]);
    withoutSaving(() => lib.remove(ann.annotationUID!));
    vi.advanceTimersByTime(1000);
    expect(stored().frames['1'].annotations).toHaveLength(1);
  });

  it('on a full storage warns once and keeps what was stored', () => {
    const onFull = vi.fn();
    setMeasureStoreFullHandler(onFull);
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    lib.draw('Length', frames[0], [[1, 1], [2, 2]]);
    flushSaves();
    const before = lib.store.get(key);
    lib.full = true;
    lib.draw('Length', frames[0], [[3, 3], [4, 4]]);
    flushSaves();
    lib.draw('Length', frames[1], [[3, 3], [4, 4]]);
    flushSaves();
    expect(onFull).toHaveBeenCalledTimes(1);
    expect(lib.store.get(key)).toBe(before);
    expect(told).toEqual(['1.2.3']);
  });
});

describe('restoring', () => {
  it('round-trips every frame on non-square pixels, in drawing order, and saves nothing back', () => {
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    const a = lib.draw('Length', frames[2], [[10.3, 20.7], [100.1, 5.5]]);
    const b = lib.draw('Polygon', frames[0], [[1, 1], [9, 1], [9, 9]]);
    b.data.contour = { polyline: [], closed: true };
    const c = lib.draw('Length', frames[2], [[1, 2], [3, 4]]);
    c.data.handles.textBox = { hasMoved: true, worldPosition: imageToWorld(plane, [50, 60]) };
    lib.emit('modified', c, 'HandlesUpdated');
    flushSaves();
    const worldOf = (ann: Ann) => ann.data.handles.points;
    const before = [worldOf(a), worldOf(c)];

    // The program starts again and the same file is opened.
    lib.anns.clear();
    resetMeasureStore();
    startMeasureListeners();
    lib.writes = [];
    registerMeasuredImage('qmx:5', '1.2.3', ['qmx:5?frame=1', 'qmx:5?frame=2', 'qmx:5?frame=3']);
    expect(takeRestoredCount()).toBe(3);
    const onThird = lib.all().filter((x) => x.metadata.referencedImageId === 'qmx:5?frame=3');
    expect(onThird).toHaveLength(2);
    onThird.forEach((ann, i) =>
      ann.data.handles.points.forEach((p, j) => p.forEach((v, k) => expect(v).toBeCloseTo(before[i][j][k], 9))),
    );
    expect(onThird[1].data.handles.textBox?.hasMoved).toBe(true);
    const polygon = lib.all().find((x) => x.metadata.toolName === 'Polygon')!;
    expect(polygon.data.contour).toEqual({ polyline: [], closed: true });
    expect(polygon.metadata.FrameOfReferenceUID).toBe('for-1');
    vi.advanceTimersByTime(1000);
    expect(lib.writes).toEqual([]);
  });

  it('restores a user calibration for every frame and drops it from every frame', () => {
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    for (const id of frames) storeCalibration(id, 0.25, 0.2);
    expect(storedCalibration(frames[1])).toEqual({ row: 0.25, column: 0.2 });
    lib.spacing.clear();
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    expect([...lib.spacing.keys()]).toEqual(frames);
    for (const id of frames) dropStoredCalibration(id);
    expect(lib.store.has(key)).toBe(false);
  });

  it('reloads after another window saved, without saving back', () => {
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    lib.draw('Length', frames[0], [[1, 1], [2, 2]]);
    flushSaves();
    // The other window adds a second line.
    const record = stored();
    record.frames['1'].annotations.push({ toolName: 'Angle', points: [[1, 1], [2, 2], [3, 1]] });
    lib.store.set(key, JSON.stringify(record));
    lib.writes = [];
    told = [];
    expect(restoreMeasurementsOf('1.2.3')).toEqual(frames);
    expect(lib.all().map((x) => x.metadata.toolName)).toEqual(['Length', 'Angle']);
    vi.advanceTimersByTime(1000);
    expect(lib.writes).toEqual([]);
    expect(told).toEqual([]);
    expect(restoreMeasurementsOf('9.9')).toBeUndefined();
  });
});

describe('delete selected or newest', () => {
  it('deletes the newest, then selects the next newest so a second delete removes it', () => {
    registerMeasuredImage('qmx:1', '1.2.3', frames);
    const a = lib.draw('Length', frames[0], [[1, 1], [2, 2]]);
    const b = lib.draw('Angle', frames[0], [[1, 1], [2, 2], [3, 3]]);
    lib.draw('Length', frames[1], [[1, 1], [2, 2]]);
    const onFirst = (x: Ann) => x.metadata.referencedImageId === frames[0];
    expect(deleteSelectedOrNewest(onFirst)).toEqual({ removed: 1, left: 1 });
    expect(lib.anns.has(b.annotationUID!)).toBe(false);
    expect(lib.selection).toEqual([a.annotationUID]);
    expect(deleteSelectedOrNewest(onFirst)).toEqual({ removed: 1, left: 0 });
    expect(deleteSelectedOrNewest(onFirst)).toEqual({ removed: 0, left: 0 });
    expect(lib.anns.size).toBe(1);
  });

  it('deletes the selected ones first and forgets selections of removed annotations', () => {
    const a = lib.draw('Length', frames[0], [[1, 1], [2, 2]]);
    const b = lib.draw('Length', frames[0], [[1, 1], [2, 2]]);
    lib.selection = ['gone', a.annotationUID!];
    expect(deleteSelectedOrNewest(() => true)).toEqual({ removed: 1, left: 1 });
    expect([...lib.anns.keys()]).toEqual([b.annotationUID]);
  });
});
