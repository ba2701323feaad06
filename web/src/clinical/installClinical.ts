// The clinical tools' part of the page: ASPECTS opens from the More menu.

import { installFeatures } from '../app/features';
import { openAspects } from './aspects/appAspects';

export function installClinical(): () => void {
  return installFeatures({ openAspects });
}
