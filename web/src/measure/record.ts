// What is stored per DICOM object: the measurements and the user
// calibration of each frame, under `qmx.measure:<SOP Instance UID>`.

import { frameIndexOf } from '../registry/imageIds';
import { measuredToolNames } from './measuredNames';

export const measureKeyPrefix = 'qmx.measure:';

export type Point2 = [number, number];

export interface SavedAnnotation {
  toolName: string;
  points: Point2[];
  textBox?: Point2;
  label?: string;
  closed?: boolean;
  polyline?: Point2[];
  viewPlaneNormal?: number[];
  viewUp?: number[];
}

export interface Calibration {
  row: number;
  column: number;
}

export interface FrameRecord {
  annotations: SavedAnnotation[];
  calibration?: Calibration;
}

export interface MeasureRecord {
  v: 1;
  frames: Record<string, FrameRecord>;
}

export const emptyRecord = (): MeasureRecord => ({ v: 1, frames: {} });

/** Annotations of the twelve measured tools are stored; others (cursor marks) never. */
const savedTools: ReadonlySet<string> = new Set(measuredToolNames);
export const isSavedTool = (name: unknown): boolean => typeof name === 'string' && savedTools.has(name);

/** The frame number of an image id as text: its `frame=` value, "1" without one. */
export function frameKey(imageId: string): string {
  return String(frameIndexOf(imageId) + 1);
}

/** A stored text as a record; anything unreadable, of another version or without frames is empty. */
export function parseRecord(text: string | null): MeasureRecord {
  if (!text) return emptyRecord();
  try {
    const value = JSON.parse(text) as Partial<MeasureRecord> | null;
    if (!value || value.v !== 1 || !value.frames || typeof value.frames !== 'object' || Array.isArray(value.frames)) return emptyRecord();
    return { v: 1, frames: value.frames };
  } catch {
    return emptyRecord();
  }
}

/** The record's text, or null when it has no frames (its key is removed). */
export function recordText(record: MeasureRecord): string | null {
  return Object.keys(record.frames).length > 0 ? JSON.stringify(record) : null;
}

/** The record with one frame changed; a frame without annotations or calibration is dropped. */
export function withFrame(record: MeasureRecord, frame: string, change: (f: FrameRecord) => FrameRecord): MeasureRecord {
  const next = change(record.frames[frame] ?? { annotations: [] });
  const frames = { ...record.frames };
  if (next.annotations.length > 0 || next.calibration) frames[frame] = next;
  else delete frames[frame];
  return { v: 1, frames };
}

/** A calibration only when both values are positive finite numbers. */
export function validCalibration(c: unknown): Calibration | undefined {
  const { row, column } = (c ?? {}) as Partial<Calibration>;
  const ok = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;
  return ok(row) && ok(column) ? { row, column } : undefined;
}
