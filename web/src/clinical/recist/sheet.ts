// A patient's RECIST 1.1 sheet: five target lesions with a baseline and a
// current size each, the non-target assessment, the new-lesion flag and the
// sums of earlier follow-ups. It is kept in browser storage under the
// patient's key, on this computer only.

export type RecistNote = 'small' | 'gone';

export interface RecistMeasure {
  /** Size in mm, at most one decimal. */
  mm: number;
  /** Study date (YYYYMMDD) of the image it was measured on. */
  date?: string;
  /** The measurement line it was taken from; lives only as long as the panel that linked it. */
  uid?: string;
  /** Only in `now`: too small to measure (5 mm) or disappeared (0 mm). */
  note?: RecistNote;
}

export interface RecistLesion {
  site: string;
  /** Lymph node, measured on its short axis. */
  node: boolean;
  base?: RecistMeasure;
  now?: RecistMeasure;
}

export type NonTarget = '' | 'CR' | 'nonCR' | 'PD' | 'NE';

export interface RecistSheet {
  v: 1;
  lesions: RecistLesion[];
  nonTarget: NonTarget;
  newLesion: boolean;
  /** Earlier follow-up sums, oldest first. */
  history: { date: string; sum: number }[];
}

export type SlotColumn = 'base' | 'now';

export const lesionCount = 5;
export const nonTargetChoices: readonly NonTarget[] = ['CR', 'nonCR', 'PD', 'NE'];

export const emptyLesion = (): RecistLesion => ({ site: '', node: false });

export function emptySheet(): RecistSheet {
  return { v: 1, lesions: Array.from({ length: lesionCount }, emptyLesion), nonTarget: '', newLesion: false, history: [] };
}

export const recistKey = (patient: string) => `qmx.recist:${patient}`;

type Store = () => Storage | undefined;
const browserStorage: Store = () => globalThis.localStorage;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A stored size, without its link; nothing when it is not a size. */
function measureOf(value: unknown): RecistMeasure | undefined {
  if (!isRecord(value) || typeof value.mm !== 'number' || !Number.isFinite(value.mm)) return undefined;
  const measure: RecistMeasure = { mm: value.mm };
  if (typeof value.date === 'string') measure.date = value.date;
  if (value.note === 'small' || value.note === 'gone') measure.note = value.note;
  return measure;
}

function lesionOf(value: unknown): RecistLesion {
  const lesion = emptyLesion();
  if (!isRecord(value)) return lesion;
  if (typeof value.site === 'string') lesion.site = value.site;
  if (typeof value.node === 'boolean') lesion.node = value.node;
  const base = measureOf(value.base);
  const now = measureOf(value.now);
  if (base) lesion.base = base;
  if (now) lesion.now = now;
  return lesion;
}

/** The stored sheet of a patient; the empty sheet when there is none or it cannot be read. */
export function readRecistSheet(patient: string, storage: Store = browserStorage): RecistSheet {
  let stored: unknown;
  try {
    const text = storage()?.getItem(recistKey(patient));
    if (text == null) return emptySheet();
    stored = JSON.parse(text);
  } catch {
    return emptySheet();
  }
  if (!isRecord(stored) || stored.v !== 1 || !Array.isArray(stored.lesions)) return emptySheet();
  const lesions: unknown[] = stored.lesions;
  const sheet = emptySheet();
  sheet.lesions = sheet.lesions.map((empty, i) => (i < lesions.length ? lesionOf(lesions[i]) : empty));
  if (typeof stored.nonTarget === 'string' && (nonTargetChoices as string[]).includes(stored.nonTarget)) sheet.nonTarget = stored.nonTarget as NonTarget;
  if (typeof stored.newLesion === 'boolean') sheet.newLesion = stored.newLesion;
  if (Array.isArray(stored.history)) {
    sheet.history = stored.history
      .filter((h): h is { date: unknown; sum: number } => isRecord(h) && typeof h.sum === 'number' && Number.isFinite(h.sum))
      .map((h) => ({ date: typeof h.date === 'string' ? h.date : '', sum: h.sum }));
  }
  return sheet;
}

/** Whether the sheet holds nothing worth keeping. */
export function isBlankSheet(sheet: RecistSheet): boolean {
  return (
    sheet.lesions.every((l) => !l.base && !l.now && l.site.trim() === '') &&
    sheet.history.length === 0 &&
    sheet.nonTarget === '' &&
    !sheet.newLesion
  );
}

/**
 * Stores the sheet (a blank one removes the key); false when the storage
 * refused, or when there is no lasting patient key to store it under.
 */
export function writeRecistSheet(patient: string, sheet: RecistSheet, storage: Store = browserStorage): boolean {
  if (patient === '') return false;
  try {
    const store = storage();
    if (!store) return false;
    if (isBlankSheet(sheet)) store.removeItem(recistKey(patient));
    else store.setItem(recistKey(patient), JSON.stringify(sheet));
    return true;
  } catch {
    return false;
  }
}
