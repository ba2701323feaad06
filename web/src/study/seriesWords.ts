// Series descriptions as words, and the word lists that recognise
// reformats, windows and contrast phases.

/** The description in upper case, runs of other than A–Z, 0–9 and "+" as one blank, one blank at each end. */
export function seriesWords(description: string): string {
  return ` ${description.toUpperCase().replace(/[^A-Z0-9+]+/g, ' ').trim()} `;
}

/** An entry matches a whole word or phrase; an entry ending in "…" matches a word beginning with it. */
export function matchesEntry(words: string, entry: string): boolean {
  return entry.endsWith('…') ? words.includes(` ${entry.slice(0, -1)}`) : words.includes(` ${entry} `);
}

export function matchesList(words: string, list: readonly string[]): boolean {
  return list.some((entry) => matchesEntry(words, entry));
}

export const wordLists = {
  reformats: ['COR', 'SAG', 'MIP', 'MINIP', 'MPR', 'VR', '3D', 'CORONAL', 'SAGITTAL', 'OBLIQUE'],
  windows: ['LUNG', 'BONE'],
  portalVenous: ['V', 'V PHASE', 'VPHASE', 'VEN', 'VENOUS', 'PORTAL', 'PORTO…', 'PV', 'PVP'],
  contrast: ['CM', 'IV', 'C+', '+C', 'CE', 'CECT', 'CONTRAST', 'ENHANCED'],
  nonContrast: ['NON', 'NO', 'NC', 'NECT', 'NCCT', 'PRE', 'PLAIN', 'WITHOUT', 'W O', 'UNENHANCED'],
  arterial: ['A PHASE', 'ART', 'ARTERIAL', 'CTA', 'ANGIO…'],
  delayed: ['DELAY', 'DELAYED', 'D PHASE', 'LATE', 'EXCRET…'],
} as const;
