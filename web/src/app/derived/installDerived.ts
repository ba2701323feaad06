// Cine, the time curve and subtraction as features of the window's frame,
// and the release of subtraction runs when the frame clears its views.

import { clearDsaRuns, endDsaRun } from '../../dsa';
import { installFeatures } from '../features';
import { installSeams } from '../seams';
import { cineCommands } from './cineCommands';
import { showTimeCurve } from './curveCommand';
import { dsaCommands } from './dsaCommands';

export function installDerivedViews(): () => void {
  const removeFeatures = installFeatures({
    toggleCine: (ctx) => cineCommands(ctx).toggleCine(),
    timeCurve: (ctx) => void showTimeCurve(ctx),
    toggleDsa: (ctx) => dsaCommands(ctx).toggleDsa(),
  });
  const removeSeams = installSeams({ endDsaRun: (dsa) => endDsaRun(dsa.frames), clearDsaRuns });
  return () => {
    removeSeams();
    removeFeatures();
  };
}
