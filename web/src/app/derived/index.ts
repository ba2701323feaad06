// The derived views of a window: subtraction, cine and the time curve.
export { cineCommands } from './cineCommands';
export { dsaCommands } from './dsaCommands';
export { showTimeCurve } from './curveCommand';
export { DerivedPanels } from './DerivedPanels';
export { useDerivedWiring } from './useDerivedWiring';
export { installDerivedViews } from './installDerived';
