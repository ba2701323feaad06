// The clinical tools' part of the page: the bleed volume tool joins the tool
// set, its results are cleared with a cell's series and when everything
// closes, and the More menu opens ASPECTS and makes the bleed summary.

import { installFeatures } from '../app/features';
import { installSeams } from '../app/seams';
import { addToolSetEntries } from '../tools/toolSet';
import { setViewerServices } from '../viewport/viewerServices';
import { openAspects } from './aspects/appAspects';
import { clearAllBleeds, clearBleed, followRemovedLines } from './bleed/bleedResults';
import { bleedSummary } from './bleed/bleedSummary';
import { BleedVolumeTool } from './bleed/BleedVolumeTool';

export function installClinical(): () => void {
  const removes = [
    addToolSetEntries([{ toolClass: BleedVolumeTool }]),
    setViewerServices({ clearBleed }),
    installSeams({ clearAllBleeds }),
    followRemovedLines(),
    installFeatures({ openAspects, bleedSummary: (ctx) => void bleedSummary(ctx) }),
  ];
  return () => {
    for (const remove of removes.reverse()) remove();
  };
}
