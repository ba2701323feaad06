// The derived views of a window: subtraction, cine, the time curve and the
// clinical summary images.
export { cineCommands } from './cineCommands';
export { dsaCommands } from './dsaCommands';
export { showTimeCurve } from './curveCommand';
export { aspectsSummary, bleedSummary } from './summaries';
export type { AspectsRegion, BleedFacts, BleedSource } from './summaries';
export { DerivedPanels } from './DerivedPanels';
export { useDerivedWiring } from './useDerivedWiring';
export { installDerivedViews } from './installDerived';
