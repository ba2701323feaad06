// Subtraction of multi-frame acquisitions (angiography): every frame minus a
// mask frame, optionally shifted, as images of their own `dsa:` ids.
import './loader';

export { dsaId, dsaPossible, dsaSource, isDsaId, isGreyscale } from './ids';
export { autoRegister, clearDsaRuns, dsaRunOf, endDsaRun, evictDsaImages, startDsaRun, updateDsaRun } from './runs';
export type { DsaChanges, DsaRun } from './runs';
export { registerShift, subtractFrames } from './pixels';
