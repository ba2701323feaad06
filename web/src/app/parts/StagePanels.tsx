// The panels over the stage: the open report, the tag browser of the
// active cell's image and the ASPECTS panel. Each is loaded on first use as a chunk of its own;
// nothing is shown while it loads.

import { lazy, Suspense } from 'react';
import { AppAspects } from '../../clinical/aspects/appAspects';
import { useHideNames } from '../../display';
import type { AppCtx } from '../flows/context';
import type { ShownState } from '../state/appState';

const ReportPanel = lazy(() => import('../../reports/ReportPanel'));
const TagBrowser = lazy(() => import('../../tags/TagBrowser'));

export function StagePanels({ ctx, s }: { ctx: AppCtx; s: ShownState }) {
  const namesHidden = useHideNames();
  const imageId = s.cells[s.active] ? (s.cellImages[s.active] ?? null) : null;
  return (
    <Suspense fallback={null}>
      {s.report && <ReportPanel key={s.report.sopUID} report={s.report} namesHidden={namesHidden} onClose={ctx.placement.closeReport} />}
      <AppAspects ctx={ctx} s={s} />
      {s.tags && <TagBrowser imageId={imageId} namesHidden={namesHidden} onClose={() => ctx.store.set({ tags: false })} />}
    </Suspense>
  );
}
