// Display filters: sharpening and smoothing of the shown picture only;
// measured values never change.

export type FilterKey = 'none' | 'sharpen' | 'sharpen2' | 'smooth' | 'smooth2';

export interface FilterChoice {
  key: FilterKey;
  label: string;
  sharpening: number;
  smoothing: number;
}

export const filterChoices: readonly FilterChoice[] = [
  { key: 'none', label: 'Off', sharpening: 0, smoothing: 0 },
  { key: 'sharpen', label: 'Sharpen', sharpening: 0.5, smoothing: 0 },
  { key: 'sharpen2', label: 'Sharpen +', sharpening: 1.5, smoothing: 0 },
  { key: 'smooth', label: 'Smooth', sharpening: 0, smoothing: 3 },
  { key: 'smooth2', label: 'Smooth +', sharpening: 0, smoothing: 7 },
];

interface FilterViewport {
  getProperties(): { sharpening?: number; smoothing?: number };
  setProperties(properties: { sharpening: number; smoothing: number }): void;
  render(): void;
}

/** Any key not in the table acts as `none`. */
export function applyFilter(viewport: FilterViewport, key: string): void {
  const choice = filterChoices.find((c) => c.key === key) ?? filterChoices[0];
  const { sharpening = 0, smoothing = 0 } = viewport.getProperties();
  if (sharpening === choice.sharpening && smoothing === choice.smoothing) return;
  viewport.setProperties({ sharpening: choice.sharpening, smoothing: choice.smoothing });
  viewport.render();
}

export function currentFilter(viewport: FilterViewport): FilterKey {
  const { sharpening = 0, smoothing = 0 } = viewport.getProperties();
  if (sharpening > 1) return 'sharpen2';
  if (sharpening > 0) return 'sharpen';
  if (smoothing > 5) return 'smooth2';
  if (smoothing > 0) return 'smooth';
  return 'none';
}
