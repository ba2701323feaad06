// The ten ASPECTS regions of the middle cerebral artery territory, in the
// fixed order every list and text uses, and the score.

export const aspectsRegions = ['C', 'L', 'IC', 'I', 'M1', 'M2', 'M3', 'M4', 'M5', 'M6'] as const;

export type AspectsRegion = (typeof aspectsRegions)[number];
export type AspectsSide = 'R' | 'L';

export const aspectsRegionNames: Record<AspectsRegion, string> = {
  C: 'caudate',
  L: 'lentiform',
  IC: 'internal capsule',
  I: 'insular ribbon',
  M1: 'anterior MCA cortex',
  M2: 'MCA cortex lateral to the insula',
  M3: 'posterior MCA cortex',
  M4: 'anterior MCA, above the ganglia',
  M5: 'lateral MCA, above the ganglia',
  M6: 'posterior MCA, above the ganglia',
};

/** 10 less one point per marked region. */
export const aspectsScore = (marked: ReadonlySet<AspectsRegion>) => 10 - aspectsRegions.filter((r) => marked.has(r)).length;

/** The marked regions in region order, each "{region} ({name})", joined with ", ". */
export function markedRegionsText(marked: ReadonlySet<AspectsRegion>): string {
  return aspectsRegions
    .filter((r) => marked.has(r))
    .map((r) => `${r} (${aspectsRegionNames[r]})`)
    .join(', ');
}
