// Subtraction of multi-frame acquisitions (angiography): every frame minus a
// mask frame, optionally shifted, as images of their own `dsa:` ids.
import './loader';

export { dsaPossible, isGreyscale } from './ids';
export { autoRegister, clearDsaRuns, dsaRunOf, endDsaRun, settleDsaWindow, startDsaRun, updateDsaRun } from './runs';
export type { DsaChanges } from './runs';
