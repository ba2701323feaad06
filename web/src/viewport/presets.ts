// W/L presets of the active viewport: the eight CT presets on the digit
// keys, the user's own presets (stored under `qmx.presets`, per modality),
// the windows stored in the image file and its full range.

import { toNumber } from '../dicom/dicomText';
import { baseImageId } from '../registry/imageIds';
import { imaging } from '../registry/imaging';
import type { Naturalized } from '../registry/imaging';
import { windowDecimals } from '../imaging/linearWindow';
import type { ScaledImage } from '../imaging/linearWindow';
import { currentWindow, rangeToWindow, valueStep } from './windowing';
import type { WindowViewport } from './windowing';

export type PresetGroup = 'CT' | 'My presets' | 'From file';

export interface WindowPreset {
  group: PresetGroup;
  label: string;
  ww: number;
  wl: number;
  /** The digit key (1 to 9) that applies it. */
  key?: number;
  /** For a user preset: its index in the stored list. */
  own?: number;
}

export interface UserPreset {
  label: string;
  ww: number;
  wl: number;
  /** The modality of the series it was saved from ("" when none). */
  modality: string;
}

export const presetsKey = 'qmx.presets';

export const ctPresets: ReadonlyArray<{ label: string; ww: number; wl: number }> = [
  { label: 'Brain', ww: 80, wl: 40 },
  { label: 'Subdural', ww: 200, wl: 75 },
  { label: 'Stroke', ww: 40, wl: 40 },
  { label: 'Lung', ww: 1500, wl: -600 },
  { label: 'Mediastinum', ww: 350, wl: 50 },
  { label: 'Abdomen', ww: 400, wl: 50 },
  { label: 'Liver', ww: 150, wl: 30 },
  { label: 'Bone', ww: 2700, wl: 900 },
];

type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

let storage: () => StorageLike | undefined = () => (typeof localStorage !== 'undefined' ? localStorage : undefined);

/** Puts another storage in place (tests); gives back the previous source. */
export function setPresetStorage(next: () => StorageLike | undefined): () => StorageLike | undefined {
  const previous = storage;
  storage = next;
  return previous;
}

/** The stored list as it stands, unreadable entries included, so that indexes are those of storage. */
function storedList(): unknown[] {
  try {
    const parsed = JSON.parse(storage()?.getItem(presetsKey) ?? 'null');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** One stored entry, when it reads as a preset: a text label, a width above 0 and a finite level. */
function readEntry(entry: unknown): UserPreset | undefined {
  if (entry === null || typeof entry !== 'object') return undefined;
  const { label, ww, wl, modality } = entry as Record<string, unknown>;
  if (typeof label !== 'string' || typeof ww !== 'number' || !(ww > 0) || typeof wl !== 'number' || !Number.isFinite(wl)) {
    return undefined;
  }
  return { label, ww, wl, modality: typeof modality === 'string' ? modality : '' };
}

/** The readable user presets with their index in the stored list. */
export function readUserPresets(): Array<{ preset: UserPreset; index: number }> {
  const out: Array<{ preset: UserPreset; index: number }> = [];
  storedList().forEach((entry, index) => {
    const preset = readEntry(entry);
    if (preset) out.push({ preset, index });
  });
  return out;
}

function writeList(list: unknown[]): void {
  try {
    storage()?.setItem(presetsKey, JSON.stringify(list));
  } catch {
    // a failing write is skipped
  }
}

function numberList(value: unknown): number[] {
  const items = Array.isArray(value) ? value : value === undefined || value === null || value === '' ? [] : [value];
  return items.map((item) => toNumber(item, Number.NaN));
}

function textAt(value: unknown, index: number): string | undefined {
  const items = Array.isArray(value) ? value : value === undefined || value === null ? [] : [value];
  const item = items[index];
  return typeof item === 'string' && item.trim() !== '' ? item.trim() : undefined;
}

/** The windows stored in an image's metadata (Window Center / Width / Explanation). */
export function fileWindows(natural: Naturalized | undefined, modality: string): WindowPreset[] {
  if (!natural) return [];
  const centres = numberList(natural.WindowCenter);
  const widths = numberList(natural.WindowWidth);
  const out: WindowPreset[] = [];
  centres.forEach((wl, t) => {
    const ww = t < widths.length ? widths[t] : widths[0];
    if (!Number.isFinite(wl) || !(ww > 0)) return;
    const label = textAt(natural.WindowCenterWidthExplanation, t) ?? `Window ${t + 1}`;
    const preset: WindowPreset = { group: 'From file', label, ww, wl };
    if (modality !== 'CT' && t < 8) preset.key = t + 1;
    out.push(preset);
  });
  return out;
}

/** "Full range": the window from the smallest to the largest pixel value (in steps of `step`), on key 9. */
export function fullRangePreset(smallest: number, largest: number, step = 1): WindowPreset | undefined {
  if (!Number.isFinite(smallest) || !Number.isFinite(largest) || !(largest > smallest)) return undefined;
  return { group: 'From file', label: 'Full range', ...rangeToWindow({ lower: smallest, upper: largest }, step), key: 9 };
}

/** What `presetsFor` needs of a stack viewport. */
export interface PresetViewport extends WindowViewport {
  getCurrentImageId(): string | undefined;
  getCornerstoneImage(): ({ minPixelValue: number; maxPixelValue: number } & ScaledImage) | undefined;
}

export function presetsFor(viewport: PresetViewport | undefined, modality: string | undefined): WindowPreset[] {
  const imageId = viewport?.getCurrentImageId();
  const image = viewport?.getCornerstoneImage();
  if (!viewport || !imageId || !image) return [];
  const kind = modality ?? '';
  const out: WindowPreset[] = [];
  if (kind === 'CT') ctPresets.forEach((p, i) => out.push({ group: 'CT', ...p, key: i + 1 }));
  readUserPresets().forEach(({ preset, index }) => {
    if (preset.modality === kind) out.push({ group: 'My presets', label: preset.label, ww: preset.ww, wl: preset.wl, own: index });
  });
  out.push(...fileWindows(imaging().naturalized(baseImageId(imageId)), kind));
  const full = fullRangePreset(image.minPixelValue, image.maxPixelValue, valueStep(image));
  if (full) out.push(full);
  return out;
}

/** x rounded to d decimals. */
const roundTo = (x: number, d: number) => Math.round(x * 10 ** d) / 10 ** d;

/**
 * Keeps the viewport's current window as a user preset of the modality, in
 * the precision the corner text shows it (whole numbers for widths of 10
 * and more, hundredths for a dose window of 0.45 Gy); false when there is no
 * window or no label.
 */
export function savePreset(viewport: WindowViewport | undefined, modality: string | undefined, label: string): boolean {
  const window = currentWindow(viewport);
  if (!window || label === '') return false;
  const decimals = windowDecimals(window.ww);
  const ww = roundTo(window.ww, decimals) > 0 ? roundTo(window.ww, decimals) : window.ww;
  const list = storedList();
  list.push({ label, ww, wl: roundTo(window.wl, decimals), modality: modality ?? '' });
  writeList(list);
  return true;
}

/** Removes the stored user preset at this index. */
export function deletePreset(index: number): void {
  const list = storedList();
  if (!Number.isInteger(index) || index < 0 || index >= list.length) return;
  list.splice(index, 1);
  writeList(list);
}
